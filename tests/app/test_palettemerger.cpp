// The palette merger: its controls, the flags it sets on opening, linked and unlinked selections and
// the two copy buttons with their cut-off at the last entry, loading and saving the external
// palette through the dialog seam, the ways it closes, and the hand-over with the main window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app_test_support.h"
#include "form1.h"
#include "globals.h"
#include "paletteloader.h"
#include "palettemerger.h"
#include "palettesaver.h"
#include "panelwidget.h"
#include "scripteddialogs.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

// Gives a fixed color for each index, so the external palette's entries can be recognised after a
// copy. Red is i, green is 255 - i and blue is (i * 3) % 256; for example, i = 100 gives (100,
// 155, 44), because 300 % 256 is 44.
vendrix::color left_color(int i)
{
    return vendrix::color(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t((i * 3) % 256));
}

// Gives the internal palette's color for each index. Blue is always 200, red is (i * 7) % 256 and
// green is i / 2; for example, i = 40 gives (24, 20, 200), because 280 % 256 is 24.
vendrix::color right_color(int i)
{
    return vendrix::color(std::uint8_t((i * 7) % 256), std::uint8_t(i / 2), std::uint8_t(200));
}

// Writes all 256 colors and touches no flag, so flags set before or after a fill stay as they
// were.
void fill(vendrix::palette& p_palette, vendrix::color (*p_color)(int))
{
    for (int i = 0; i < 256; ++i)
        p_palette.i_colors[i] = p_color(i);
}

// The entries whose selected flag is set, as a list of indices.
QList<int> selected(const vendrix::palette& p_palette)
{
    QList<int> result;
    // The scan runs from 0 to 255, so the list comes out in ascending order and can be compared
    // with range() or with an earlier snapshot.
    for (int i = 0; i < 256; ++i)
        if (p_palette.is_selected(i))
            result << i;
    return result;
}

// Both ends are inclusive, so range(16, 31) holds 16 indices; if p_last is below p_first the list
// is empty.
QList<int> range(int p_first, int p_last)
{
    QList<int> result;
    for (int i = p_first; i <= p_last; ++i)
        result << i;
    return result;
}

// A left-button drag over a grid from entry p_first to entry p_last.
void drag(panelwidget* p_panel, int p_first, int p_last)
{
    // The single move between press and release lets the grid see a drag, and the release at the
    // same cell as the move makes p_last the end of the selection. A backward drag (p_first
    // greater than p_last) is also allowed.
    press(p_panel, cell_center(p_first));
    move(p_panel, cell_center(p_last));
    release(p_panel, cell_center(p_last));
}

// QVERIFY returns from this void helper on failure, so nothing is written if the file cannot be
// opened. The QFile destructor closes the file, so the bytes are on disk before the caller reads
// the path back.
void write_text(const QString& p_path, const QByteArray& p_bytes)
{
    QFile file(p_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(p_bytes);
}

// Runs p_action on the merger once it shows modally, from inside its exec(). An action that
// leaves the merger open is a test failure; the merger is then rejected so the test goes on.
class onmodal {
public:
    // A zero-length single-shot timer fires only once an event loop runs, which for these tests is
    // inside exec(). The onmodal must therefore be built before exec() is called. If the active
    // modal widget is not a palettemerger when the timer fires, the callback returns without
    // retrying and ran() stays false.
    explicit onmodal(std::function<void(palettemerger&)> p_action)
    {
        i_timer.setSingleShot(true);
        // The lambda captures this. That is sound only because the timer is a member and dies with
        // the object, so the callback cannot run after the onmodal is gone.
        QObject::connect(&i_timer, &QTimer::timeout, [this, p_action] {
            auto* merger = qobject_cast<palettemerger*>(QApplication::activeModalWidget());
            if (merger == nullptr)
                return;
            i_ran = true;
            p_action(*merger);
            // If the action did not close the dialog, the callback records that and rejects the
            // dialog, so that exec() returns instead of blocking the test for ever.
            if (merger->isVisible()) {
                i_leftOpen = true;
                merger->reject();
            }
        });
        i_timer.start(0);
    }
    bool ran() const { return i_ran; }
    bool leftOpen() const { return i_leftOpen; }

private:
    QTimer i_timer;
    // Set just before the action runs; stays false if the timer never found the merger.
    bool i_ran = false;
    // Set only when the merger was still visible after the action.
    bool i_leftOpen = false;
};

}  // namespace

class test_palettemerger : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() before every test function. The palettes these tests use are globals, so
    // each test starts from the state reset_globals() gives.
    void init() { reset_globals(); }

    void controls_and_opening_state()
    {
        // Flags left over from elsewhere: opening sets every entry fixed and unselected, colors kept.
        fill(g_leftPalette, left_color);
        // Set several flags and selections on purpose, so the test can prove that opening the
        // merger replaces them.
        fill(g_rightPalette, right_color);
        g_leftPalette.set_open(1);
        g_leftPalette.set_selected(3, true);
        g_rightPalette.set_unusable(2);
        g_rightPalette.set_selected(200, true);

        // Constructing the merger, without showing it or calling exec(), is enough to reset the
        // flags checked below.
        palettemerger merger;
        for (int i = 0; i < 256; ++i) {
            QVERIFY(g_leftPalette.is_fixed(i) && !g_leftPalette.is_selected(i));
            QVERIFY(g_rightPalette.is_fixed(i) && !g_rightPalette.is_selected(i));
            QVERIFY(g_leftPalette.i_colors[i] == left_color(i));
            QVERIFY(g_rightPalette.i_colors[i] == right_color(i));
        }
        // The grids are pointed at the global palettes themselves, so copies and loads made in the
        // merger land directly in g_leftPalette and g_rightPalette.
        QCOMPARE(merger.i_leftPaletteInterface.shownPalette(), &g_leftPalette);
        QCOMPARE(merger.i_rightPaletteInterface.shownPalette(), &g_rightPalette);
        QCOMPARE(merger.i_leftPaletteInterface.selectedLength(), 0);
        QCOMPARE(merger.i_rightPaletteInterface.selectedLength(), 0);

        QCOMPARE(merger.windowTitle(), QStringLiteral("Palette Merger"));
        QVERIFY(merger.isModal());
        QCOMPARE(merger.client()->size(), QSize(554, 313));
        // The client area starts one pixel below the menu bar's bottom edge, since QRect::bottom()
        // is the last row inside the rectangle.
        QCOMPARE(merger.client()->y(), merger.i_mainMenu->geometry().bottom() + 1);
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(merger.minimumSize(), merger.maximumSize());
        QVERIFY(!(merger.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

        // Position and size as designed; the three captions may be wider where the font needs it.
        struct control {
            QWidget* i_widget;
            QRect i_geometry;
            QString i_text;
            bool i_mayWiden;
        };
        // Only rows with i_mayWiden set are allowed to grow past the designed width, and then at
        // least to their sizeHint. Position and height are checked exactly for all rows. The grids
        // carry an empty text, which is never compared because they are neither labels nor
        // buttons.
        const control controls[] = {
            {merger.i_leftPaletteLabel, QRect(8, 8, 88, 16), QStringLiteral("External Palette:"), true},
            {merger.i_leftPalettePanel, QRect(8, 24, 248, 248), QString(), false},
            {merger.i_rightPaletteLabel, QRect(296, 8, 88, 16), QStringLiteral("Internal Palette:"), true},
            {merger.i_rightPalettePanel, QRect(296, 24, 248, 248), QString(), false},
            {merger.i_copyRightButton, QRect(264, 80, 24, 56), QStringLiteral("->"), false},
            {merger.i_copyLeftButton, QRect(264, 144, 24, 56), QStringLiteral("<-"), false},
            {merger.i_linkSelPosCheck, QRect(24, 280, 136, 24), QStringLiteral("Link selection position"), true},
            {merger.i_okButton, QRect(392, 280, 75, 23), QStringLiteral("OK"), false},
            {merger.i_cancelButton, QRect(472, 280, 75, 23), QStringLiteral("Cancel"), false},
        };
        for (const control& c : controls) {
            QCOMPARE(c.i_widget->parentWidget(), merger.client());
            const QRect g = c.i_widget->geometry();
            QCOMPARE(g.topLeft(), c.i_geometry.topLeft());
            QCOMPARE(g.height(), c.i_geometry.height());
            if (c.i_mayWiden) {
                QVERIFY(g.width() >= c.i_geometry.width());
                QVERIFY(g.width() >= c.i_widget->sizeHint().width());
            } else {
                QCOMPARE(g.width(), c.i_geometry.width());
            }
            if (auto* label = qobject_cast<QLabel*>(c.i_widget))
                QCOMPARE(label->text(), c.i_text);
            if (auto* button = qobject_cast<QAbstractButton*>(c.i_widget))
                QCOMPARE(button->text(), c.i_text);
        }
        // Widened captions stay clear of the grids and the OK button.
        QVERIFY(merger.i_leftPaletteLabel->geometry().right() < merger.i_copyRightButton->x());
        QVERIFY(merger.i_linkSelPosCheck->geometry().right() < merger.i_okButton->x());
        // The client is two pixels smaller each way than the 248-pixel widget.
        QCOMPARE(merger.i_leftPalettePanel->client_size(), QSize(246, 246));
        QVERIFY(merger.i_linkSelPosCheck->isChecked());
        QVERIFY(merger.i_okButton->isDefault());

        // The keyboard visits "->", "<-", the check box, OK and Cancel in that order (the grids and
        // labels take no focus).
        QList<QWidget*> order;
        // Walks the focus chain from the widget after the merger until it comes back round to the
        // merger, keeping only widgets that take Tab focus.
        for (QWidget* w = merger.nextInFocusChain(); w != &merger; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                order << w;
        QCOMPARE(order, (QList<QWidget*>{merger.i_copyRightButton, merger.i_copyLeftButton, merger.i_linkSelPosCheck,
                                         merger.i_okButton, merger.i_cancelButton}));

        // Menu.
        QCOMPARE(merger.i_mainMenu->actions().size(), 1);
        QCOMPARE(merger.i_menuFile->title(), QStringLiteral("&File"));
        // Exactly four entries, in this order: Load, Save, a separator, Close. Only Load and Save
        // have shortcuts.
        const QList<QAction*> items = merger.i_menuFile->actions();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0], merger.i_menuFileLoad);
        QCOMPARE(items[0]->text(), QStringLiteral("&Load Palette..."));
        QCOMPARE(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QCOMPARE(items[1], merger.i_menuFileSave);
        QCOMPARE(items[1]->text(), QStringLiteral("&Save Palette..."));
        QCOMPARE(items[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3], merger.i_menuFileClose);
        QCOMPARE(items[3]->text(), QStringLiteral("&Close"));
        QVERIFY(items[3]->shortcut().isEmpty());

        // The grids paint their own palettes.
        const QImage left = merger.i_leftPalettePanel->grab().toImage();
        const QImage right = merger.i_rightPalettePanel->grab().toImage();
        // The pixels are read from a grab of the whole widget, so the (1, 1) offset moves each
        // cell_center into the grabbed image. Entries 0, 37 and 255 cover the first, a middle and
        // the last cell.
        const QPoint inBorder(1, 1);
        for (int i : {0, 37, 255}) {
            const vendrix::color l = left_color(i);
            const vendrix::color r = right_color(i);
            QCOMPARE(QColor(left.pixel(cell_center(i) + inBorder)), QColor(l.i_red, l.i_green, l.i_blue));
            QCOMPARE(QColor(right.pixel(cell_center(i) + inBorder)), QColor(r.i_red, r.i_green, r.i_blue));
        }
    }

    void linked_copies()
    {
        fill(g_leftPalette, left_color);
        fill(g_rightPalette, right_color);
        palettemerger merger;

        // A drag over left 16..31 selects right 16..31 as well; "->" copies across in place.
        drag(merger.i_leftPalettePanel, 16, 31);
        // With linking on, which is the default, the right grid takes both the start and the
        // length of the left selection, and the selected flags of both palettes follow.
        QCOMPARE(merger.i_rightPaletteInterface.selectedStart(), 16);
        QCOMPARE(merger.i_rightPaletteInterface.selectedLength(), 16);
        QCOMPARE(selected(g_leftPalette), range(16, 31));
        QCOMPARE(selected(g_rightPalette), range(16, 31));
        merger.i_copyRightButton->click();
        for (int i = 0; i < 256; ++i) {
            // Copying is index to index: right 16..31 take left colors 16..31. The source is
            // unchanged and every entry stays fixed.
            QVERIFY(g_rightPalette.i_colors[i] == (i >= 16 && i <= 31 ? left_color(i) : right_color(i)));
            QVERIFY(g_leftPalette.i_colors[i] == left_color(i));
            QVERIFY(g_rightPalette.is_fixed(i) && g_leftPalette.is_fixed(i));
        }

        // A drag backwards over the right grid from 47 to 40 moves both selections; "<-" copies back.
        drag(merger.i_rightPalettePanel, 47, 40);
        // The backward drag from 47 to 40 still gives start 40 and length 8. Linking works in this
        // direction too.
        QCOMPARE(merger.i_leftPaletteInterface.selectedStart(), 40);
        QCOMPARE(merger.i_leftPaletteInterface.selectedLength(), 8);
        QCOMPARE(selected(g_leftPalette), range(40, 47));
        merger.i_copyLeftButton->click();
        // Left 40..47 now hold right colors. The left palette was not the target of the earlier
        // copy, so its other entries still hold left_color.
        for (int i = 0; i < 256; ++i)
            QVERIFY(g_leftPalette.i_colors[i] == (i >= 40 && i <= 47 ? right_color(i) : left_color(i)));
    }

    void unlinked_copies_cut_off_at_the_last_entry()
    {
        fill(g_leftPalette, left_color);
        fill(g_rightPalette, right_color);
        palettemerger merger;
        // Turning linking off is done through the check box, as a user would, not by setting the
        // state directly.
        merger.i_linkSelPosCheck->click();
        QVERIFY(!merger.i_linkSelPosCheck->isChecked());

        // Right selection at 250; a drag over left 16..31 gives the right grid the length only.
        drag(merger.i_rightPalettePanel, 250, 250);
        // Unlinked, only the length reaches the other grid. The left start stays at its opening
        // value of 0.
        QCOMPARE(merger.i_leftPaletteInterface.selectedLength(), 1);
        QCOMPARE(merger.i_leftPaletteInterface.selectedStart(), 0);
        drag(merger.i_leftPalettePanel, 16, 31);
        QCOMPARE(merger.i_rightPaletteInterface.selectedStart(), 250);
        QCOMPARE(merger.i_rightPaletteInterface.selectedLength(), 16);
        // The right selection nominally covers 250..265, but only 250..255 exist, so only those
        // six entries are flagged.
        QCOMPARE(selected(g_rightPalette), range(250, 255));

        // "->" copies left 16..21 to right 250..255 and nothing else, and repaints just those cells.
        QSignalSpy invalidated(merger.i_rightPalettePanel, &panelwidget::invalidated);
        merger.i_copyRightButton->click();
        for (int i = 0; i < 256; ++i)
            QVERIFY(g_rightPalette.i_colors[i] == (i >= 250 ? left_color(i - 234) : right_color(i)));
        QCOMPARE(invalidated.size(), 1);
        // A single rectangle covers cells 250..255. These cells are in row 15, columns 10..15, so
        // x = 154 and y = 229; the right edge is 15 * 15 + 4 + 16 = 245, which gives a width of
        // 91; one row gives a height of 16.
        QCOMPARE(invalidated[0][0].toRect(), QRect(15 * 10 + 4, 15 * 15 + 4, 91, 16));

        // "<-" copies from the right selection 250..265: only 250..255 exist, into left 16..21.
        for (int i = 250; i < 256; ++i)
            g_rightPalette.i_colors[i] = vendrix::color(1, 2, std::uint8_t(i));
        merger.i_copyLeftButton->click();
        for (int i = 0; i < 256; ++i) {
            const vendrix::color expected =
                i >= 16 && i <= 21 ? vendrix::color(1, 2, std::uint8_t(i + 234)) : left_color(i);
            QVERIFY(g_leftPalette.i_colors[i] == expected);
        }

        // Unlinked, a drag on the right leaves the left start where it was.
        drag(merger.i_rightPalettePanel, 100, 102);
        // The length 3 reaches the left grid, but its start stays 16 from the earlier drag, so
        // left 16..18 are selected.
        QCOMPARE(merger.i_leftPaletteInterface.selectedStart(), 16);
        QCOMPARE(merger.i_leftPaletteInterface.selectedLength(), 3);
        QCOMPARE(selected(g_leftPalette), range(16, 18));
    }

    void empty_selection_copies_nothing()
    {
        fill(g_leftPalette, left_color);
        fill(g_rightPalette, right_color);
        // A freshly opened merger has zero length on both sides. The spies show that the clicks
        // change no color and do not even ask for a repaint.
        palettemerger merger;
        QSignalSpy leftInvalidated(merger.i_leftPalettePanel, &panelwidget::invalidated);
        QSignalSpy rightInvalidated(merger.i_rightPalettePanel, &panelwidget::invalidated);
        merger.i_copyRightButton->click();
        merger.i_copyLeftButton->click();
        for (int i = 0; i < 256; ++i) {
            QVERIFY(g_leftPalette.i_colors[i] == left_color(i));
            QVERIFY(g_rightPalette.i_colors[i] == right_color(i));
        }
        QCOMPARE(leftInvalidated.size(), 0);
        QCOMPARE(rightInvalidated.size(), 0);
    }

    void load_palette()
    {
        QTemporaryDir dir;
        // A three-color JASC file with CRLF line ends is detected and loaded.
        QByteArray jasc("JASC-PAL\r\n0100\r\n3\r\n10 20 30\r\n40 50 60\r\n70 80 90\r\n");
        const QString good = dir.filePath(QStringLiteral("good.pal"));
        write_text(good, jasc);
        // JASC-PAL with bare line feeds fails detection.
        const QString bad = dir.filePath(QStringLiteral("bad.pal"));
        write_text(bad, QByteArray("JASC-PAL\n0100\n1\n1 2 3\n"));

        fill(g_leftPalette, left_color);
        fill(g_rightPalette, right_color);
        palettemerger merger;
        // Left entries 0..3 are selected before loading, so the test can check that a load keeps
        // the selection.
        drag(merger.i_leftPalettePanel, 0, 3);
        scripteddialogs answers;
        // Each scripted answer is queued before the action that opens a dialog. The file requests
        // and message boxes the merger makes are recorded in answers and checked afterwards.
        scopeddialogs installed(answers);

        // The kind is told by content, whatever filter was chosen (4: bitmaps).
        answers.accept_file(good, 4);
        merger.i_menuFileLoad->trigger();
        QCOMPARE(answers.i_fileRequests.size(), std::size_t(1));
        const scripteddialogs::filerequest& request = answers.i_fileRequests[0];
        QCOMPARE(request.i_kind, filedialog::open_file);
        QCOMPARE(request.i_title, QStringLiteral("Load Palette"));
        QCOMPARE(request.i_filter,
                 QStringLiteral("Known files (*.pal; *.act; *.bmp; *.pcx; *.png; *.gpl; *.hex; *.txt)|"
                                "*.pal;*.act;*.bmp;*.pcx;*.png;*.gpl;*.hex;*.txt|"
                                "JASC Palette files, Microsoft Palette files (*.pal)|*.pal|"
                                "Adobe Color Table files (*.act)|*.act|Bitmap files (*.bmp)|*.bmp|"
                                "PCX files (*.pcx)|*.pcx|PNG files (*.png)|*.png|GIMP palette files (*.gpl)|*.gpl|"
                                "Hex palette files (*.hex)|*.hex|Paint.NET palette files (*.txt)|*.txt|All files|*.*"));
        // The open dialog is asked to start on the first filter, "Known files", whatever filter
        // index the answer gives back.
        QCOMPARE(request.i_filterIndex, 1);
        QVERIFY(answers.i_messageBoxes.empty());
        QVERIFY(g_leftPalette.i_colors[0] == vendrix::color(10, 20, 30));
        QVERIFY(g_leftPalette.i_colors[2] == vendrix::color(70, 80, 90));
        // Entries the file does not supply, 3..255 here, are set to black rather than kept.
        for (int i = 3; i < 256; ++i)
            QVERIFY(g_leftPalette.i_colors[i] == vendrix::color(0, 0, 0));
        // Colors only: the flags and the selection stay; the internal palette is untouched.
        for (int i = 0; i < 256; ++i) {
            QVERIFY(g_leftPalette.is_fixed(i));
            QCOMPARE(g_leftPalette.is_selected(i), i <= 3);
            QVERIFY(g_rightPalette.i_colors[i] == right_color(i));
        }

        // A failed load shows the error box and keeps the external palette's colors.
        const vendrix::palette before = g_leftPalette;
        answers.accept_file(bad, 1);
        // Calling load_palette() directly follows the same path as the menu action triggered
        // above.
        merger.load_palette();
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        const scripteddialogs::messagebox& box = answers.i_messageBoxes[0];
        const QString name = bad;
        // The box text is built from a fixed first line, a simple message naming the file, a blank
        // line, "Debug:" and a trace in which each step is indented with a tab.
        QCOMPARE(box.i_text, QStringLiteral("There was a problem loading the palette.\n") +
                                 QStringLiteral("Failed to determine the file type for ") + name +
                                 QStringLiteral(".\n\nDebug:\npaletteloader::load_from\n"
                                                "\tFailed to determine the file type.\n\tFilename: ") +
                                 name + QStringLiteral("\n\tUnable to load from this file.\n"));
        QCOMPARE(box.i_caption, QStringLiteral("Palette Load Error"));
        QCOMPARE(box.i_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.i_icon, QMessageBox::Critical);
        for (int i = 0; i < 256; ++i)
            QVERIFY(g_leftPalette.i_colors[i] == before.i_colors[i]);

        // A cancelled dialog loads nothing.
        answers.cancel_file();
        merger.load_palette();
        // Still one box: cancelling opens no error box, and the colors from the good file remain.
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        QVERIFY(g_leftPalette.i_colors[0] == vendrix::color(10, 20, 30));
    }

    void save_by_filter_data()
    {
        // Each row gives the filter index chosen in the save dialog, the file name, the bytes the
        // file must start with and, when not 0, its exact size.
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("size");
        // size 0: not checked (the picture formats).
        QTest::newRow("1 JASC-PAL, whatever the name")
            << 1 << "a.act" << QByteArray("JASC-PAL\r\n0100\r\n256\r\n") << 0;
        // For filters 1 to 9 the filter decides the format and the extension is ignored. The
        // Microsoft file is 1048 bytes: 256 four-byte entries plus the 24-byte RIFF header.
        QTest::newRow("2 RIFF although .pal") << 2 << "b.pal" << QByteArray("RIFF") << 1048;
        // An ACT file is 768 bytes: three bytes for each of 256 colors.
        QTest::newRow("3 ACT") << 3 << "c.pal" << QByteArray() << 768;
        QTest::newRow("4 BMP") << 4 << "d.pal" << QByteArray("BM") << 0;
        QTest::newRow("5 PCX") << 5 << "e.pal" << QByteArray("\x0a") << 0;
        QTest::newRow("6 PNG") << 6 << "e2.pal" << QByteArray("\x89PNG") << 0;
        QTest::newRow("7 GIMP") << 7 << "e3.pal" << QByteArray("GIMP Palette\n") << 0;
        // The hex format comes to 7 bytes for each of the 256 entries.
        QTest::newRow("8 hex") << 8 << "e4.pal" << QByteArray() << 256 * 7;
        QTest::newRow("9 Paint.NET") << 9 << "e5.pal" << QByteArray("; Paint.NET palette") << 0;
        // For filter 10, "All files", the extension picks the format instead.
        QTest::newRow("10 All files, .pal is JASC") << 10 << "f.pal" << QByteArray("JASC-PAL\r\n") << 0;
        QTest::newRow("10 All files, .act is ACT") << 10 << "g.act" << QByteArray() << 768;
        QTest::newRow("10 All files, .bmp is BMP") << 10 << "h.bmp" << QByteArray("BM") << 0;
        QTest::newRow("10 All files, .png is PNG") << 10 << "i.png" << QByteArray("\x89PNG") << 0;
    }

    void save_by_filter()
    {
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        QFETCH(int, size);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        fill(g_leftPalette, left_color);
        fill(g_rightPalette, right_color);
        palettemerger merger;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(path, filter);
        // The answer is queued before the menu action, which opens the save dialog and writes the
        // file.
        merger.i_menuFileSave->trigger();

        QCOMPARE(answers.i_fileRequests.size(), std::size_t(1));
        const scripteddialogs::filerequest& request = answers.i_fileRequests[0];
        QCOMPARE(request.i_kind, filedialog::save_file);
        QCOMPARE(request.i_title, QStringLiteral("Save Palette"));
        QCOMPARE(request.i_defaultExtension, QStringLiteral("pal"));
        // The save dialog is asked to start on filter 1 (JASC), and ".pal" is its default
        // extension.
        QCOMPARE(request.i_filterIndex, 1);
        QCOMPARE(request.i_filter,
                 QStringLiteral("As a JASC Palette file (*.pal)|*.pal|As a Microsoft Palette file (*.pal)|*.pal|"
                                "As an Adobe Color Table (*.act)|*.act|As a Bitmap file (*.bmp)|*.bmp|"
                                "As a PCX file (*.pcx)|*.pcx|As a PNG palette (*.png)|*.png|"
                                "As a GIMP palette (*.gpl)|*.gpl|As a hex palette (*.hex)|*.hex|"
                                "As a Paint.NET palette (*.txt)|*.txt|All files|*.*"));
        QVERIFY(answers.i_messageBoxes.empty());

        const QByteArray bytes = read_file(path);
        QVERIFY(bytes.startsWith(start));
        if (size != 0)
            QCOMPARE(bytes.size(), qsizetype(size));
        // The external palette is what was written.
        vendrix::paletteloader loader;
        // Loading the file back, with its type found from the content, must give left_color for
        // every entry. This shows that Save writes the external palette and not the internal one.
        const vendrix::palette& loaded = loader.load_from(path.toStdString());
        for (int i = 0; i < 256; ++i)
            QVERIFY(loaded.i_colors[i] == left_color(i));
    }

    void save_error_and_cancel()
    {
        QTemporaryDir dir;
        // The subfolder is never created, so the save fails.
        const QString path = dir.filePath(QStringLiteral("missing/out.pal"));
        palettemerger merger;
        scripteddialogs answers;
        scopeddialogs installed(answers);

        answers.cancel_file();
        // A cancelled save dialog writes nothing and shows no box.
        merger.save_palette();
        QVERIFY(answers.i_messageBoxes.empty());

        // Filter 2 selects the Microsoft format.
        answers.accept_file(path, 2);
        merger.save_palette();
        std::string simple, debug;
        try {
            // The same failing save is repeated directly through palettesaver, to get the exact
            // simple and debug messages the box must contain instead of writing them into the
            // test.
            vendrix::palettesaver().save_as(g_leftPalette, path.toStdString(),
                                            vendrix::palettesaver::microsoft_pal_file);
            QFAIL("saving into a missing folder succeeded");
        } catch (const vendrix::palettesaver::error& err) {
            simple = err.i_simpleMessage;
            debug = err.i_debugMessage;
        }
        QCOMPARE(answers.i_messageBoxes.size(), std::size_t(1));
        const scripteddialogs::messagebox& box = answers.i_messageBoxes[0];
        QCOMPARE(box.i_text, QStringLiteral("There was a problem saving the palette.\n") +
                                 QString::fromStdString(simple) + QStringLiteral("\n\nDebug:\n") +
                                 QString::fromStdString(debug));
        // The trace must name the Microsoft writer, which confirms that filter 2 chose that
        // format.
        QVERIFY(box.i_text.contains(QStringLiteral("palettesaver::save_as_microsoft_pal\n")));
        QCOMPARE(box.i_caption, QStringLiteral("Palette Save Error"));
        QCOMPARE(box.i_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.i_icon, QMessageBox::Critical);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        // The dialog result is stored as an int, which QCOMPARE then checks against exec()'s
        // return value.
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << "ok" << int(QDialog::Accepted);
        QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        QTest::newRow("close box") << "closebox" << int(QDialog::Rejected);
        QTest::newRow("File > Close") << "menuclose" << int(QDialog::Rejected);
    }

    void closing()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        palettemerger merger;
        // Built before exec(), so its timer fires inside the modal loop and performs the chosen
        // way of closing.
        onmodal action([how](palettemerger& p_merger) {
            if (how == QLatin1String("ok"))
                p_merger.i_okButton->click();
            else if (how == QLatin1String("enter"))
                QTest::keyClick(&p_merger, Qt::Key_Return);
            else if (how == QLatin1String("cancel"))
                p_merger.i_cancelButton->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(&p_merger, Qt::Key_Escape);
            else if (how == QLatin1String("closebox"))
                p_merger.close();
            else if (how == QLatin1String("menuclose"))
                p_merger.i_menuFileClose->trigger();
        });
        // exec() returns only once the dialog has closed. Accepted is expected for OK and Enter,
        // and Rejected for the other four.
        QCOMPARE(merger.exec(), result);
        QVERIFY(action.ran());
        QVERIFY(!action.leftOpen());
    }

    void hand_over_with_the_main_window()
    {
        Form1 window;
        // The main window's working palette; the merger shows its colors in g_rightPalette.
        vendrix::palette& working = g_finalBitmap.i_palette;
        fill(working, right_color);
        // Flags and a selection on the working palette, used to prove that the merger's resetting
        // of flags does not reach it.
        working.set_fixed(3);
        working.set_unusable(4);
        working.set_selected(5, true);
        const QList<int> selectedBefore = selected(working);
        fill(g_leftPalette, left_color);

        // Cancel: the internal palette showed the working colors and its copies are dropped; what
        // was copied into the external palette stays for the next opening.
        onmodal cancel([](palettemerger& p_merger) {
            // On opening, the internal palette holds the working colors.
            for (int i = 0; i < 256; ++i)
                QVERIFY(g_rightPalette.i_colors[i] == right_color(i));
            drag(p_merger.i_leftPalettePanel, 0, 7);
            p_merger.copy_right();
            // Linking is on, so this drag also selects left 8..9, and copy_left() moves right 8..9
            // into the external palette.
            drag(p_merger.i_rightPalettePanel, 8, 9);
            p_merger.copy_left();
            p_merger.i_cancelButton->click();
        });
        window.palette_merger_dialag();
        QVERIFY(cancel.ran());
        QVERIFY(!cancel.leftOpen());
        // Cancel drops the internal palette, so left 0..7 never reach the working palette.
        for (int i = 0; i < 256; ++i)
            QVERIFY(working.i_colors[i] == right_color(i));
        // The external palette is global and keeps what was copied into it, even after Cancel.
        QVERIFY(g_leftPalette.i_colors[8] == right_color(8));
        QVERIFY(!window.finalNotSaved());

        // OK: the internal palette's colors come back; the working palette keeps its flags.
        onmodal ok([](palettemerger& p_merger) {
            QVERIFY(g_leftPalette.i_colors[8] == right_color(8));
            drag(p_merger.i_leftPalettePanel, 16, 17);
            p_merger.copy_right();
            p_merger.i_okButton->click();
        });
        window.palette_merger_dialag();
        QVERIFY(ok.ran() && !ok.leftOpen());
        for (int i = 0; i < 256; ++i) {
            // Only the entries copied during this opening change. Entries 0..7, copied during the
            // cancelled opening, still hold right_color.
            QVERIFY(working.i_colors[i] == (i == 16 || i == 17 ? left_color(i) : right_color(i)));
            QCOMPARE(working.is_fixed(i), i == 3);
            QCOMPARE(working.is_unusable(i), i == 4);
            // The working flags are as they were before: entry 3 fixed, entry 4 unusable and every
            // other entry open. The fixed flags the merger sets at opening do not come back.
            QCOMPARE(working.is_open(i), i != 3 && i != 4);
        }
        // The working selection survives even though opening the merger clears the selection on
        // its own palettes.
        QCOMPARE(selected(working), selectedBefore);
        QVERIFY(!window.finalNotSaved());

        // The color box shows the entry's color as the merger left it.
        window.i_colorIndexNumber->setValue(20);
        onmodal copied([](palettemerger& p_merger) {
            drag(p_merger.i_leftPalettePanel, 20, 20);
            p_merger.copy_right();
            p_merger.i_okButton->click();
        });
        window.palette_merger_dialag();
        QVERIFY(copied.ran());
        QVERIFY(working.i_colors[20] == left_color(20));
        QCOMPARE(window.i_colorRedNumber->value(), int(left_color(20).i_red));
        QCOMPARE(window.i_colorGreenNumber->value(), int(left_color(20).i_green));
        QCOMPARE(window.i_colorBlueNumber->value(), int(left_color(20).i_blue));

        // With a final image, OK (even without a change) marks it not saved.
        g_finalBitmap.create(4, 4, 8);
        onmodal unchanged([](palettemerger& p_merger) { p_merger.i_okButton->click(); });
        window.palette_merger_dialag();
        QVERIFY(unchanged.ran());
        QVERIFY(window.finalNotSaved());
        QVERIFY(working.i_colors[16] == left_color(16));
        // An OK with no copies keeps the colors from the earlier passes: 16 from the left palette
        // and 18 from the right.
        QVERIFY(working.i_colors[18] == right_color(18));
    }
};

QTEST_MAIN(test_palettemerger)
#include "test_palettemerger.moc"
