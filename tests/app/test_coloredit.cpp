// Color editing and picking on the main window: the number fields, the color dialog, the picker
// on both views, and how the grid and the final view follow each change.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include "app_test_support.h"
#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"
#include "scripteddialogs.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

// Hands back the palette of g_finalBitmap by reference, so the tests both seed entries and read
// the edits back through it; each reset_globals call in init clears it again.
vendrix::palette& working()
{
    return g_finalBitmap.i_palette;
}

// Gives each index 0 to 255 a distinct color, since red equals the index; for example, 7 gives (7,
// 248, 3), the green and blue that later checks expect to survive a red edit.
vendrix::color entry_color(int i)
{
    return vendrix::color(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2));
}

QColor qcolor(const vendrix::color& c)
{
    return QColor(c.i_red, c.i_green, c.i_blue);
}

// A color unique to each source pixel of a 64 x 1000 picture.
QColor source_pixel(int x, int y)
{
    // Each component stays within 0 to 255 for x < 64 and y < 1000, and (y % 256, y / 4) fixes y,
    // so no two pixels share a color; for example, (10, 120) gives (40, 120, 30).
    return QColor(x * 4, y % 256, y / 4);
}

QRect cell_rect(int p_index)
{
    // Expected rectangle of a grid cell: 16 cells to a row at a 15-pixel pitch from an inset of 4,
    // each 16 pixels wide, so neighbours share an edge pixel; for example, index 7 gives (109, 4,
    // 16, 16).
    return QRect(15 * (p_index % 16) + 4, 15 * (p_index / 16) + 4, 16, 16);
}

vendrix::color fields(const Form1& p_window)
{
    // Reads the three number fields as the color the box currently shows, cast to bytes for
    // comparison with palette entries.
    return vendrix::color(std::uint8_t(p_window.i_colorRedNumber->value()),
                          std::uint8_t(p_window.i_colorGreenNumber->value()),
                          std::uint8_t(p_window.i_colorBlueNumber->value()));
}

QColor preview(const Form1& p_window)
{
    // The preview's color is taken from its Window palette role, which is where the tests expect
    // the box to put it.
    return p_window.i_colorPreviewPanel->palette().color(QPalette::Window);
}

void load_source(Form1& p_window, const QString& p_path)
{
    // The scripted answers take effect only while the scopeddialogs object is alive, so
    // load_dialog must run inside this function, before both go out of scope.
    scripteddialogs answers;
    scopeddialogs installed(answers);
    answers.accept_file(p_path);
    p_window.load_dialog();
}

// Loads a 16 x 16 source whose pixel (x, y) has the color of entry x + 16 y of an all-fixed
// palette and reduces it, so the final image's index at (x, y) is x + 16 y.
void make_final_image(Form1& p_window, const QTemporaryDir& p_dir)
{
    // Marking every entry fixed before the reduction keeps each color in its own slot, which is
    // what makes the index at (x, y) equal x + 16 y.
    for (int i = 0; i < 256; ++i) {
        working().i_colors[i] = entry_color(i);
        working().set_fixed(i);
    }
    const QString path = p_dir.filePath(QStringLiteral("indices.bmp"));
    write_bmp24(path, 16, 16, [](int x, int y) { return qcolor(entry_color(x + 16 * y)); });
    load_source(p_window, path);
    vendrix_app_test::reduce_colors(p_window);
    // QVERIFY inside a helper returns only from the helper, so a failure here is recorded but the
    // calling test carries on.
    QVERIFY(g_finalBitmap.is_created());
}

// Sends press, release, double-click and release in that order, the sequence a real double click
// produces, so handlers that act on the plain clicks run as well.
void double_click(panelwidget* p_panel, const QPoint& p_client)
{
    press(p_panel, p_client);
    release(p_panel, p_client);
    // The double-click event is built by hand in widget coordinates, so the client point is
    // shifted by the top-left corner of the panel's contents rectangle.
    const QPoint pos = p_client + p_panel->contentsRect().topLeft();
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(pos), QPointF(p_panel->mapToGlobal(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p_panel, &event);
    release(p_panel, p_client);
}

}  // namespace

class test_coloredit : public QObject {
    Q_OBJECT
private slots:
    // Every test starts from cleared globals, because the palette and both bitmaps are shared by
    // all tests in the process.
    void init() { reset_globals(); }

    void editing_a_component_changes_one_cell_and_the_final_view()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        make_final_image(window, dir);
        QCoreApplication::processEvents();
        // Choosing index 7 loads entry 7 into the fields and the preview without changing the
        // palette.
        window.i_colorIndexNumber->setValue(7);
        QCOMPARE(fields(window), entry_color(7));
        QCOMPARE(preview(window), qcolor(entry_color(7)));
        // Marking the final image saved first means finalNotSaved below can only turn true because
        // of the edit.
        window.set_final_saved();
        const vendrix::palette before = working();
        // The address of the final view's pixels is kept so that the edit can be shown to change
        // only its color table and not to rebuild the image.
        const uchar* pixels = window.i_rightBitmap.constBits();
        QSignalSpy spy(window.i_palettePanel, &panelwidget::invalidated);

        window.i_colorRedNumber->setValue(99);
        QCOMPARE(int(working().i_colors[7].i_red), 99);
        for (int i = 0; i < 256; ++i)
            if (i != 7)
                QVERIFY(working().i_colors[i] == before.i_colors[i]);
        // Only cell 7 is repainted.
        QCOMPARE(spy.count(), 1);
        // The first argument of the single invalidated signal must be cell 7's rectangle, (109, 4,
        // 16, 16).
        QCOMPARE(spy.at(0).at(0).toRect(), cell_rect(7));
        // The final view shows index 7 in the new color, everything else as before, and its
        // pixels were not copied again.
        QCOMPARE(window.i_rightBitmap.constBits(), pixels);
        // Only red changed, so green and blue stay those of entry_color(7): (99, 248, 3).
        QCOMPARE(QColor(window.i_rightBitmap.pixel(7, 0)), QColor(99, 248, 3));
        QCOMPARE(QColor(window.i_rightBitmap.pixel(8, 0)), qcolor(entry_color(8)));
        // Pixel (7, 1) holds index 7 + 16 = 23, which the edit leaves alone.
        QCOMPARE(QColor(window.i_rightBitmap.pixel(7, 1)), qcolor(entry_color(23)));
        QCOMPARE(preview(window), QColor(99, 248, 3));
        QVERIFY(window.finalNotSaved());

        // Green and blue the same way.
        window.i_colorGreenNumber->setValue(1);
        // Each field writes its own component into the same current entry, so after both calls
        // entry 7 is (99, 1, 2).
        window.i_colorBlueNumber->setValue(2);
        QVERIFY(working().i_colors[7] == vendrix::color(99, 1, 2));
        QCOMPARE(QColor(window.i_rightBitmap.pixel(7, 0)), QColor(99, 1, 2));
    }

    void editing_before_any_reduction_keeps_the_image_saved()
    {
        Form1 window;
        // Without a shown window or a final image the edit still reaches the palette, but there is
        // nothing unsaved to mark.
        window.i_colorIndexNumber->setValue(200);
        window.i_colorBlueNumber->setValue(33);
        // Entry 200 starts at zero after reset_globals, so only blue differs.
        QVERIFY(working().i_colors[200] == vendrix::color(0, 0, 33));
        QVERIFY(!window.finalNotSaved());
    }

    void choosing_an_entry_in_the_grid_changes_nothing()
    {
        Form1 window;
        for (int i = 0; i < 256; ++i)
            working().i_colors[i] = entry_color(i);
        const vendrix::palette before = working();
        // A press and release on a cell only makes it current: the fields and preview load entry
        // 42, and the palette comparison below shows nothing was written back.
        press(window.i_palettePanel, cell_center(42));
        release(window.i_palettePanel, cell_center(42));
        QCOMPARE(window.i_colorIndexNumber->value(), 42);
        QCOMPARE(fields(window), entry_color(42));
        QCOMPARE(preview(window), qcolor(entry_color(42)));
        for (int i = 0; i < 256; ++i)
            QVERIFY(working().i_colors[i] == before.i_colors[i]);
        QVERIFY(!window.finalNotSaved());
    }

    void focus_selects_all_and_leaving_commits()
    {
        Form1 window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.i_colorIndexNumber->setValue(5);
        auto* redText = window.i_colorRedNumber->findChild<QLineEdit*>();
        QVERIFY(redText);
        window.i_colorRedNumber->setValue(17);
        // Mouse focus makes the field select its text; the selection can arrive through later
        // events, hence QTRY_COMPARE.
        window.i_colorRedNumber->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(redText->selectedText(), QStringLiteral("17"));
        // The typed digits replace the selected "17" rather than being added to it.
        QTest::keyClicks(redText, QStringLiteral("123"));
        QCOMPARE(redText->text(), QStringLiteral("123"));
        // Typing alone commits nothing.
        QCOMPARE(int(working().i_colors[5].i_red), 17);
        // Leaving the field commits the typed text; QTRY waits for the focus change to be
        // processed.
        window.i_colorGreenNumber->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(int(working().i_colors[5].i_red), 123);
        QCOMPARE(window.i_colorRedNumber->value(), 123);
    }

    // The menu's Ctrl+C turns the picker on and off even while a number field has the focus,
    // where the field would otherwise take it as Copy.
    void picker_shortcut_wins_in_number_fields()
    {
        Form1 window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        bool on = false;
        for (QSpinBox* number : {window.i_colorIndexNumber, window.i_colorRedNumber, window.i_colorGreenNumber,
                                 window.i_colorBlueNumber}) {
            // Each field takes the focus in turn and Ctrl+C flips the picker, so the check
            // alternates on, off, on, off.
            number->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(number->hasFocus());
            QTest::keyClick(number, Qt::Key_C, Qt::ControlModifier);
            on = !on;
            QCOMPARE(window.i_menuActionsColorPicker->isChecked(), on);
            QCOMPARE(window.i_pickerButton->isChecked(), on);
        }
        // Other keys still reach the field.
        QTest::keyClick(window.i_colorBlueNumber, Qt::Key_Up);
        // After four toggles the picker is off; Up steps Blue from entry 0's value of 0 to 1.
        QCOMPARE(window.i_colorBlueNumber->value(), 1);
    }

    // After a reduction the color box shows the entry's new color, so that an arrow click edits
    // the color the user sees.
    void color_box_follows_a_reduction()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Before any load the box shows entry 0 of the cleared palette, which is black.
        QCOMPARE(fields(window), vendrix::color(0, 0, 0));
        const QString path = dir.filePath(QStringLiteral("colors.bmp"));
        // 64 x 1000 distinct colors, so the reduction cannot leave entry 0 black, as the next
        // check requires.
        write_bmp24(path, 64, 1000, source_pixel);
        load_source(window, path);
        vendrix_app_test::reduce_colors(window);
        const vendrix::color reduced = working().i_colors[0];
        QVERIFY(!(reduced == vendrix::color(0, 0, 0)));
        QCOMPARE(fields(window), reduced);
        QCOMPARE(preview(window), qcolor(reduced));

        // One arrow step edits the reduced color the box shows, not the black it showed before.
        window.i_colorRedNumber->stepUp();
        QVERIFY(working().i_colors[0] ==
                vendrix::color(std::uint8_t(reduced.i_red + 1), reduced.i_green, reduced.i_blue));
    }

    // Entry 0 marked "Don't Change", 200 typed into Red without Enter or Tab, then Ctrl+R: the
    // value goes into the palette as its own step before the run, and the run keeps it.
    void a_typed_value_counts_in_a_reduction()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Pixels of (200, 0, 0) and of a gray far from it.
        const QString path = dir.filePath(QStringLiteral("red.bmp"));
        // Left half pure red, right half gray, so the fixed entry 0 must take the red pixels once
        // it holds (200, 0, 0).
        write_bmp24(path, 8, 8, [](int x, int) { return x < 4 ? QColor(200, 0, 0) : QColor(90, 90, 90); });
        load_source(window, path);
        // Entry 0 is made current and then marked fixed with the radio button, before any value is
        // typed.
        press(window.i_palettePanel, cell_center(0));
        release(window.i_palettePanel, cell_center(0));
        window.i_markFixedRadio->click();
        QVERIFY(working().is_fixed(0));

        auto* redText = window.i_colorRedNumber->findChild<QLineEdit*>();
        window.i_colorRedNumber->setFocus(Qt::MouseFocusReason);
        // Entry 0 is still black, so the selected text is "0".
        QTRY_COMPARE(redText->selectedText(), QStringLiteral("0"));
        QTest::keyClicks(redText, QStringLiteral("200"));
        // Typing alone leaves the palette at 0 until something commits it.
        QCOMPARE(int(working().i_colors[0].i_red), 0);
        // Armed before the key press, since the reduction's modal progress window would otherwise
        // hold the key press until it closes.
        close_progress_window_when_done(&window);
        // Ctrl+R goes to the line edit that still holds the uncommitted "200".
        QTest::keyClick(redText, Qt::Key_R, Qt::ControlModifier);

        QVERIFY(g_finalBitmap.is_created());
        QVERIFY(working().i_colors[0] == vendrix::color(200, 0, 0));
        QCOMPARE(window.i_colorRedNumber->value(), 200);
        QCOMPARE(redText->text(), QStringLiteral("200"));
        // The red pixel at (0, 0) maps to the fixed entry 0.
        QCOMPARE(g_finalBitmap.index_at(0, 0), 0);
        QCOMPARE(QColor(window.i_rightBitmap.color(0)), QColor(200, 0, 0));
        // Two steps: the color, then the reduction.
        QCOMPARE(window.i_menuEditUndo->text(), QStringLiteral("&Undo Color Reduction"));
        window.undo();
        QCOMPARE(window.i_menuEditUndo->text(), QStringLiteral("&Undo Color Change"));
        QVERIFY(working().i_colors[0] == vendrix::color(200, 0, 0));
        window.undo();
        // The second undo removes the committed color, bringing red back to 0.
        QCOMPARE(int(working().i_colors[0].i_red), 0);
    }

    void color_dialog_on_double_click()
    {
        QTemporaryDir dir;
        Form1 window;
        make_final_image(window, dir);
        scripteddialogs answers;
        scopeddialogs installed(answers);
        // Marked saved after make_final_image, so that the Cancel case can show nothing became
        // unsaved.
        window.set_final_saved();

        // Cancel changes nothing.
        answers.cancel_color();
        double_click(window.i_palettePanel, cell_center(9));
        // The dialog is asked once and opened on the entry's current color.
        QCOMPARE(answers.i_colorRequests.size(), std::size_t(1));
        QCOMPARE(answers.i_colorRequests[0].i_initial, qcolor(entry_color(9)));
        QVERIFY(working().i_colors[9] == entry_color(9));
        QVERIFY(!window.finalNotSaved());

        // OK writes the chosen color into the current entry; the grid cell and the view follow.
        answers.accept_color(QColor(1, 2, 3));
        double_click(window.i_palettePanel, cell_center(9));
        QVERIFY(working().i_colors[9] == vendrix::color(1, 2, 3));
        QCOMPARE(fields(window), vendrix::color(1, 2, 3));
        // Pixel (9, 0) holds index 9, so the final view shows the chosen color at once.
        QCOMPARE(QColor(window.i_rightBitmap.pixel(9, 0)), QColor(1, 2, 3));
        QVERIFY(window.finalNotSaved());

        // The preview's double click does the same for the current entry.
        answers.accept_color(QColor(4, 5, 6));
        double_click(window.i_colorPreviewPanel, QPoint(40, 40));
        // Each double click asks for a color, whether it was cancelled or not: one for Cancel, one
        // on the grid and one on the preview.
        QCOMPARE(answers.i_colorRequests.size(), std::size_t(3));
        QVERIFY(working().i_colors[9] == vendrix::color(4, 5, 6));
        QCOMPARE(preview(window), QColor(4, 5, 6));
    }

    void picker_button_and_menu_in_step()
    {
        Form1 window;
        // The button and the menu item share one checked state, whichever of them is used to
        // change it.
        window.i_pickerButton->click();
        QVERIFY(window.i_pickerButton->isChecked());
        QVERIFY(window.i_menuActionsColorPicker->isChecked());
        window.i_menuActionsColorPicker->trigger();
        QVERIFY(!window.i_menuActionsColorPicker->isChecked());
        QVERIFY(!window.i_pickerButton->isChecked());
        window.i_menuActionsColorPicker->trigger();
        QVERIFY(window.i_pickerButton->isChecked());
        window.i_pickerButton->click();
        QVERIFY(!window.i_menuActionsColorPicker->isChecked());
    }

    void picking_from_the_scrolled_source()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.bmp"));
        write_bmp24(path, 64, 1000, source_pixel);
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        load_source(window, path);
        QCoreApplication::processEvents();
        // Scrolled down 100 rows, so the view point (10, 20) lies over source pixel (10, 120).
        window.i_leftBitmapPanel->set_scroll_position(QPoint(0, 100));
        QCOMPARE(window.i_leftBitmapPanel->scroll_offset(), QPoint(0, 100));
        window.i_colorIndexNumber->setValue(12);
        window.i_pickerButton->click();
        const vendrix::palette before = working();

        // Pressing shows the color under the pointer; the palette changes only on release.
        press(window.i_leftBitmapPanel, QPoint(10, 20));
        // The press loads the picked color into the fields and preview while the index stays 12
        // and entry 12 stays as it was.
        QCOMPARE(qcolor(fields(window)), source_pixel(10, 120));
        QCOMPARE(preview(window), source_pixel(10, 120));
        QCOMPARE(window.i_colorIndexNumber->value(), 12);
        QVERIFY(working().i_colors[12] == before.i_colors[12]);
        // The box follows the pointer while the button is held.
        move(window.i_leftBitmapPanel, QPoint(11, 30));
        QCOMPARE(qcolor(fields(window)), source_pixel(11, 130));
        // Moving beyond the image's width picks nothing; the release writes the last color picked.
        move(window.i_leftBitmapPanel, QPoint(200, 30));
        // x = 200 is past the source's width of 64, so the fields keep the last pixel picked, (11,
        // 130).
        QCOMPARE(qcolor(fields(window)), source_pixel(11, 130));
        release(window.i_leftBitmapPanel, QPoint(200, 30));
        // Only the release writes the color, and it writes it into the current entry 12.
        QCOMPARE(qcolor(working().i_colors[12]), source_pixel(11, 130));
        for (int i = 0; i < 256; ++i)
            if (i != 12)
                QVERIFY(working().i_colors[i] == before.i_colors[i]);
        // No final image: still saved.
        QVERIFY(!window.finalNotSaved());
    }

    void picking_nothing_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QPoint>("position");
        // Each row names a case in which the picker must do nothing: picker off, wrong buttons, or
        // a point outside the 16 x 16 images.
        QTest::newRow("picker off") << false << int(Qt::LeftButton) << QPoint(10, 10);
        QTest::newRow("right button") << true << int(Qt::RightButton) << QPoint(10, 10);
        QTest::newRow("both buttons") << true << int(Qt::LeftButton | Qt::RightButton) << QPoint(10, 10);
        // x = 100 lies right of the 16-pixel-wide images.
        QTest::newRow("right of a narrow image") << true << int(Qt::LeftButton) << QPoint(100, 10);
        // y = 30 lies below the 16-pixel-high images.
        QTest::newRow("below the image") << true << int(Qt::LeftButton) << QPoint(10, 30);
    }

    void picking_nothing()
    {
        QFETCH(bool, picker);
        QFETCH(int, buttons);
        QFETCH(QPoint, position);
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        make_final_image(window, dir);  // a 16 x 16 source and final image
        QCoreApplication::processEvents();
        window.i_colorIndexNumber->setValue(3);
        if (picker)
            window.i_pickerButton->click();
        window.set_final_saved();
        const vendrix::palette before = working();
        const vendrix::color shown = fields(window);
        // The int column is turned back into a button set; press and move report all of these
        // buttons as held.
        const Qt::MouseButtons held(buttons);

        for (bitmappanel* view : {window.i_leftBitmapPanel, window.i_rightBitmapPanel}) {
            press(view, position, held);
            move(view, position + QPoint(1, 1), held);
            QCOMPARE(window.i_colorIndexNumber->value(), 3);
            QCOMPARE(fields(window), shown);
            // When the left button is held it is never the one released, so a release never ends a
            // left-button press; for the right-button row the right button itself is released and
            // nothing remains held.
            const Qt::MouseButton released = (held & Qt::LeftButton) ? Qt::RightButton : Qt::MouseButton(int(held));
            release(view, position, released, held & ~Qt::MouseButtons(released));
        }
        for (int i = 0; i < 256; ++i)
            QVERIFY(working().i_colors[i] == before.i_colors[i]);
        QCOMPARE(window.i_colorIndexNumber->value(), 3);
        QVERIFY(!window.finalNotSaved());
    }

    void picking_an_entry_from_the_final_image()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        make_final_image(window, dir);
        QCoreApplication::processEvents();
        window.i_colorIndexNumber->setValue(3);
        window.i_pickerButton->click();
        window.set_final_saved();
        const vendrix::palette before = working();

        // On the final view the picker selects the index under the pointer and loads that entry
        // into the box.
        press(window.i_rightBitmapPanel, QPoint(10, 2));  // index 10 + 32 = 42
        QCOMPARE(window.i_colorIndexNumber->value(), 42);
        QCOMPARE(fields(window), entry_color(42));
        QCOMPARE(preview(window), qcolor(entry_color(42)));
        // Moving with the button held selects again: (0, 5) is index 0 + 16 x 5 = 80.
        move(window.i_rightBitmapPanel, QPoint(0, 5));
        QCOMPARE(window.i_colorIndexNumber->value(), 80);
        release(window.i_rightBitmapPanel, QPoint(0, 5));
        QCOMPARE(window.i_colorIndexNumber->value(), 80);
        // The flag that marks writes made by the program must be clear again once picking ends.
        QVERIFY(!window.i_colorBoxUpdating);
        for (int i = 0; i < 256; ++i)
            QVERIFY(working().i_colors[i] == before.i_colors[i]);
        QVERIFY(!window.finalNotSaved());
    }

    void program_writes_never_reach_the_palette()
    {
        Form1 window;
        for (int i = 0; i < 256; ++i)
            working().i_colors[i] = entry_color(i);
        window.i_colorIndexNumber->setValue(3);
        const vendrix::palette before = working();
        // The index field's handler runs inside this call and writes the fields too.
        window.update_color_box(vendrix::color(1, 2, 3), 50);
        QCOMPARE(window.i_colorIndexNumber->value(), 50);
        QCOMPARE(fields(window), vendrix::color(1, 2, 3));
        QCOMPARE(preview(window), QColor(1, 2, 3));
        // The flag is cleared again after the call.
        QVERIFY(!window.i_colorBoxUpdating);
        // The call shows color (1, 2, 3) for index 50 but writes it into no entry, so entry 50
        // keeps its own color.
        for (int i = 0; i < 256; ++i)
            QVERIFY(working().i_colors[i] == before.i_colors[i]);
    }

    void picking_into_a_final_image_marks_it_unsaved()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        make_final_image(window, dir);
        QCoreApplication::processEvents();
        window.set_final_saved();
        // Entry 200 is made current before the picker is turned on, so the release writes into
        // entry 200 and not into entry 1.
        window.i_colorIndexNumber->setValue(200);
        window.i_pickerButton->click();
        // Source pixel (1, 0) has entry 1's color; the release writes it into entry 200.
        press(window.i_leftBitmapPanel, QPoint(1, 0));
        release(window.i_leftBitmapPanel, QPoint(1, 0));
        QVERIFY(working().i_colors[200] == entry_color(1));
        QVERIFY(window.finalNotSaved());
        // The final view follows: index 200 sits at (8, 12).
        QCOMPARE(QColor(window.i_rightBitmap.pixel(8, 12)), qcolor(entry_color(1)));
    }
};

QTEST_MAIN(test_coloredit)
#include "test_coloredit.moc"
