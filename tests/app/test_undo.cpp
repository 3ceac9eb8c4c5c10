// Undo and Redo: every kind of change to the working palette or the final image goes back and
// comes again exactly, the "not saved" state follows, the Edit menu, the keys (also from a number
// field), and the bounds of the history.
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <functional>

#include "app_test_support.h"
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "palettemerger.h"
#include "scripteddialogs.h"
#include "undohistory.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

QColor source_color(int x, int y)
{
    return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 91) % 256, (x * 13 + y * 7) % 256);
}

// What undo must bring back: the palette's colors and marks and the final image's pixels.
struct snapshot {
    vendrix::color i_colors[256];
    int i_marks[256];
    bool i_haveFinal = false;
    QByteArray i_pixels;
    bool i_notSaved = false;

    static snapshot take(const Form1& p_window)
    {
        snapshot s;
        const vendrix::palette& p = g_finalBitmap.i_palette;
        for (int i = 0; i < 256; ++i) {
            s.i_colors[i] = p.i_colors[i];
            s.i_marks[i] = p.is_unusable(i) ? 0 : p.is_fixed(i) ? 1 : 2;
        }
        s.i_haveFinal = g_finalBitmap.is_created();
        if (s.i_haveFinal)
            s.i_pixels = QByteArray(reinterpret_cast<const char*>(g_finalBitmap.pixel_bytes()),
                                    qsizetype(g_finalBitmap.stride()) * g_finalBitmap.height());
        s.i_notSaved = p_window.finalNotSaved();
        return s;
    }

    bool operator==(const snapshot& p_other) const
    {
        for (int i = 0; i < 256; ++i)
            if (!(i_colors[i] == p_other.i_colors[i]) || i_marks[i] != p_other.i_marks[i])
                return false;
        return i_haveFinal == p_other.i_haveFinal && i_pixels == p_other.i_pixels && i_notSaved == p_other.i_notSaved;
    }
};

// Runs p_action on the palette merger once it shows, from inside its exec().
void on_merger(const std::function<void(palettemerger&)>& p_action)
{
    QTimer::singleShot(0, [p_action] {
        if (auto* merger = qobject_cast<palettemerger*>(QApplication::activeModalWidget()))
            p_action(*merger);
    });
}

// Selects entries p_first to p_last in the main window's grid.
void select(Form1& p_window, int p_first, int p_last)
{
    press(p_window.i_palettePanel, cell_center(p_first));
    move(p_window.i_palettePanel, cell_center(p_last));
    release(p_window.i_palettePanel, cell_center(p_last));
}

enum change { mark, spin_box, color_dialog, picker, merger, reduction };

// Makes one change of kind p_change on a window that has a reduced 12 x 10 source.
void make_change(Form1& p_window, int p_change, scripteddialogs& p_answers)
{
    switch (p_change) {
    case mark:
        select(p_window, 4, 9);
        p_window.i_markUnusableRadio->click();
        break;
    case spin_box:
        p_window.i_colorIndexNumber->setValue(7);
        p_window.i_colorGreenNumber->setValue((p_window.i_colorGreenNumber->value() + 100) % 256);
        break;
    case color_dialog:
        p_window.i_colorIndexNumber->setValue(3);
        p_answers.accept_color(QColor(1, 2, 3));
        p_window.color_dialog();
        break;
    case picker:
        p_window.i_colorIndexNumber->setValue(200);
        p_window.i_pickerButton->click();
        press(p_window.i_leftBitmapPanel, QPoint(5, 5));
        release(p_window.i_leftBitmapPanel, QPoint(5, 5));
        p_window.i_pickerButton->click();
        break;
    case merger:
        on_merger([](palettemerger& p_merger) {
            for (int i = 0; i < 256; ++i)
                g_rightPalette.i_colors[i] = vendrix::color(9, std::uint8_t(i), 99);
            p_merger.i_okButton->click();
        });
        p_window.palette_merger_dialag();
        break;
    case reduction: reduce_colors(p_window); break;
    }
}

}  // namespace

class test_undo : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    void edit_menu()
    {
        Form1 window;
        const QList<QAction*> bar = window.menuBar()->actions();
        QCOMPARE(bar[0]->menu(), window.i_menuFile);
        QCOMPARE(bar[1]->menu(), window.i_menuEdit);
        QCOMPARE(bar[2]->menu(), window.i_menuOptions);
        QCOMPARE(window.i_menuEdit->title(), QStringLiteral("&Edit"));
        QCOMPARE(window.i_menuEditUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(
            window.i_menuEditRedo->shortcuts(),
            QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
        QVERIFY(!window.i_menuEditUndo->isEnabled());
        QVERIFY(!window.i_menuEditRedo->isEnabled());
        QCOMPARE(window.i_menuEditUndo->text(), QStringLiteral("&Undo"));
        window.i_colorRedNumber->setValue(50);
        QVERIFY(window.i_menuEditUndo->isEnabled());
        QCOMPARE(window.i_menuEditUndo->text(), QStringLiteral("&Undo Color Change"));
        window.i_menuEditUndo->trigger();
        QCOMPARE(window.i_colorRedNumber->value(), 0);
        QCOMPARE(window.i_menuEditRedo->text(), QStringLiteral("&Redo Color Change"));
        QVERIFY(!window.i_menuEditUndo->isEnabled());
    }

    void each_change_goes_back_and_comes_again_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("changesSaved");
        QTest::newRow("marks") << int(mark) << false;
        QTest::newRow("number field") << int(spin_box) << true;
        QTest::newRow("color dialog") << int(color_dialog) << true;
        QTest::newRow("picked color") << int(picker) << true;
        QTest::newRow("palette merger") << int(merger) << true;
        QTest::newRow("reduction") << int(reduction) << true;
    }

    void each_change_goes_back_and_comes_again()
    {
        QFETCH(int, kind);
        QFETCH(bool, changesSaved);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(source, 12, 10, source_color);
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(source);
        window.load_dialog();
        reduce_colors(window);
        // Saved, so that the "not saved" state can be seen to follow.
        answers.accept_file(dir.filePath(QStringLiteral("out.bmp")), 1);
        window.save_dialog();
        QVERIFY(!window.finalNotSaved());
        if (kind == reduction) {
            // Other marks, so that the second reduction makes another image.
            select(window, 0, 200);
            window.i_markUnusableRadio->click();
        }
        window.i_history.clear();
        const snapshot before = snapshot::take(window);

        make_change(window, kind, answers);
        const snapshot after = snapshot::take(window);
        QVERIFY(!(after == before));
        QCOMPARE(window.finalNotSaved(), changesSaved);
        QCOMPARE(window.i_history.undo_steps(), 1);

        window.undo();
        QVERIFY(snapshot::take(window) == before);
        QVERIFY(!window.finalNotSaved());
        QVERIFY(!window.i_menuEditUndo->isEnabled());
        QVERIFY(window.i_menuEditRedo->isEnabled());
        // The views and the color box show the state put back.
        QCOMPARE(window.i_colorRedNumber->value(),
                 int(g_finalBitmap.i_palette.i_colors[window.i_colorIndexNumber->value()].i_red));
        QCOMPARE(QColor(window.i_rightBitmap.color(window.i_rightBitmap.pixelIndex(2, 3))).green(),
                 int(g_finalBitmap.i_palette.i_colors[window.i_rightBitmap.pixelIndex(2, 3)].i_green));

        window.redo();
        QVERIFY(snapshot::take(window) == after);
        QCOMPARE(window.finalNotSaved(), changesSaved);
        window.undo();
        QVERIFY(snapshot::take(window) == before);
        QVERIFY(answers.i_messageBoxes.empty());
    }

    // The first reduction is undone to no final image at all; redo brings the same one back.
    void undo_across_a_reduction()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(source, 12, 10, source_color);
        Form1 window;
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_file(source);
        window.load_dialog();
        window.i_colorRedNumber->setValue(40);
        const snapshot start = snapshot::take(window);

        reduce_colors(window);
        const snapshot first = snapshot::take(window);
        QVERIFY(first.i_haveFinal && window.finalNotSaved());
        QCOMPARE(window.i_menuEditUndo->text(), QStringLiteral("&Undo Color Reduction"));

        window.undo();
        QVERIFY(snapshot::take(window) == start);
        QVERIFY(!g_finalBitmap.is_created());
        QVERIFY(window.i_rightBitmap.isNull());
        QCOMPARE(window.i_rightBitmapPanel->scroll_extent(), QSize(0, 0));
        QVERIFY(!window.i_saveButton->isEnabled());
        QVERIFY(!window.i_menuFileSave->isEnabled());
        QVERIFY(!window.finalNotSaved());
        // The color edit before the reduction is the next step back.
        QCOMPARE(window.i_menuEditUndo->text(), QStringLiteral("&Undo Color Change"));

        window.redo();
        QVERIFY(snapshot::take(window) == first);
        QVERIFY(window.i_saveButton->isEnabled());
        QCOMPARE(window.i_rightBitmap.size(), QSize(12, 10));

        // A second reduction under other marks, and back to the first result.
        select(window, 0, 250);
        window.i_markUnusableRadio->click();
        const snapshot marked = snapshot::take(window);
        reduce_colors(window);
        QVERIFY(!(snapshot::take(window).i_pixels == first.i_pixels));
        window.undo();
        QVERIFY(snapshot::take(window) == marked);
        window.undo();
        QVERIFY(snapshot::take(window) == first);
        // A new change forgets what could be redone.
        window.i_colorBlueNumber->setValue(9);
        QVERIFY(!window.i_menuEditRedo->isEnabled());
    }

    // A change that changes nothing is no step.
    void no_step_for_no_change()
    {
        Form1 window;
        select(window, 0, 3);
        window.i_markOpenRadio->click();
        scripteddialogs answers;
        scopeddialogs installed(answers);
        answers.accept_color(QColor(0, 0, 0));
        window.color_dialog();
        QCOMPARE(window.i_history.undo_steps(), 0);
    }

    // Ctrl+Z reaches the menu from a focused number field, which would otherwise take it as its
    // own text undo; so do Ctrl+Y and Ctrl+Shift+Z.
    void keys_reach_the_menu_from_a_number_field()
    {
        Form1 window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.i_colorRedNumber->setFocus();
        QTRY_VERIFY(window.i_colorRedNumber->hasFocus());
        // The field selects its text once it has the focus; typing then replaces it.
        QCoreApplication::processEvents();
        QTest::keyClicks(window.i_colorRedNumber, QStringLiteral("123"));
        QTest::keyClick(window.i_colorRedNumber, Qt::Key_Return);
        QCOMPARE(window.i_colorRedNumber->value(), 123);
        QCOMPARE(int(g_finalBitmap.i_palette.i_colors[0].i_red), 123);

        QTest::keyClick(window.i_colorRedNumber, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(int(g_finalBitmap.i_palette.i_colors[0].i_red), 0);
        QCOMPARE(window.i_colorRedNumber->value(), 0);
        QTest::keyClick(window.i_colorRedNumber, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(int(g_finalBitmap.i_palette.i_colors[0].i_red), 123);
        QTest::keyClick(window.i_colorRedNumber, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(window.i_colorRedNumber, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(int(g_finalBitmap.i_palette.i_colors[0].i_red), 123);
        QCOMPARE(window.i_colorRedNumber->value(), 123);
    }

    void history_keeps_the_last_100_steps()
    {
        undohistory history;
        for (int i = 0; i < 150; ++i) {
            auto colors = std::make_shared<vendrix::palette>();
            colors->i_colors[0] = vendrix::color(std::uint8_t(i), 0, 0);
            history.record(undohistory::state{colors, nullptr, std::uint64_t(i)}, QStringLiteral("Step"));
        }
        QCOMPARE(history.undo_steps(), 100);
        // The oldest went first: the earliest state left is step 50.
        std::uint64_t earliest = 0;
        while (history.can_undo()) {
            earliest = history.undo_target().i_contentVersion;
            history.undone(std::nullopt);
        }
        QCOMPARE(earliest, std::uint64_t(50));
    }

    void history_is_bounded_in_bytes_and_shares_images()
    {
        auto image = [](int p_height) {
            auto made = std::make_shared<vendrix::bitmap>();
            made->create(1024, p_height, 8);
            return std::shared_ptr<const vendrix::bitmap>(made);
        };
        const auto colors = std::make_shared<const vendrix::palette>();
        const std::shared_ptr<const vendrix::bitmap> big = image(1024);  // 1 MiB of pixels
        const std::uint64_t one = image_bytes(*big);
        // Room for three such images and the small rest.
        undohistory history(100, 3 * one + 64 * 1024);
        // States that share one image count it once.
        for (int i = 0; i < 10; ++i)
            history.record(undohistory::state{colors, big, 1}, QStringLiteral("Color Change"));
        QCOMPARE(history.undo_steps(), 10);
        QVERIFY(history.held_bytes() < 2 * one);
        for (int i = 2; i < 6; ++i)
            history.record(undohistory::state{colors, image(1024), std::uint64_t(i)}, QStringLiteral("Reduction"));
        QVERIFY(history.held_bytes() <= 3 * one + 64 * 1024);
        // The oldest steps went first: what is left ends with the newest images.
        QCOMPARE(history.undo_target().i_contentVersion, std::uint64_t(5));
        QCOMPARE(history.undo_steps(), 3);
        // A state larger than the whole bound is not kept.
        undohistory small(100, one / 2);
        small.record(undohistory::state{colors, big, 1}, QStringLiteral("Reduction"));
        QVERIFY(!small.can_undo());
    }
};

QTEST_MAIN(test_undo)
#include "test_undo.moc"
