// The palette grid: selection by press, drag and release with the hit-test edges, the "all"
// flags, marking, minimal invalidation and the drawing of cells.
#include <QApplication>
#include <QPainter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include "app_test_support.h"
#include "form1.h"
#include "globals.h"
#include "palettepanelinterface.h"
#include "panelwidget.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

vendrix::palette& working()
{
    return g_finalBitmap.i_palette;
}

std::vector<int> selected_entries()
{
    std::vector<int> result;
    for (int i = 0; i < 256; ++i)
        if (working().is_selected(i))
            result.push_back(i);
    return result;
}

void clear_redraw_flags(vendrix::palette& p_palette)
{
    for (int i = 0; i < 256; ++i)
        p_palette.set_redraw_needed(i, false);
}

QRect cell_rect(int p_index)
{
    return QRect(15 * (p_index % 16) + 4, 15 * (p_index / 16) + 4, 16, 16);
}

}  // namespace

class test_palettepanel : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    void drag_selects_a_range_data()
    {
        QTest::addColumn<QPoint>("from");
        // Each row gives the press point, the release point and the expected start, length and
        // current entry.
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("current");
        QTest::newRow("one cell") << cell_center(77) << cell_center(77) << 77 << 1 << 77;
        QTest::newRow("backwards 40 to 3") << cell_center(40) << cell_center(3) << 3 << 38 << 3;
        QTest::newRow("a range, not a rectangle") << cell_center(14) << cell_center(17) << 14 << 4 << 17;
        // Past the right edge the column is held at 15, so the drag ends at 47, the last entry of
        // row 2, and 32..47 are selected.
        QTest::newRow("past the right edge is held")
            << cell_center(32) << QPoint(400, cell_center(32).y()) << 32 << 16 << 47;
        QTest::newRow("margin right of row 0") << QPoint(244, 10) << QPoint(244, 10) << 15 << 1 << 15;
        // Below the grid the row is held at 15, so column 6 gives 15 * 16 + 6 = 246.
        QTest::newRow("below the grid in column 6")
            << QPoint(15 * 6 + 11, 245) << QPoint(15 * 6 + 11, 245) << 246 << 1 << 246;
        QTest::newRow("left of and above the grid") << QPoint(-20, -20) << QPoint(0, 0) << 0 << 1 << 0;
        // The hit test changes column between x 17 and x 18, inside cell 0's drawn area, which
        // runs from x 4 to x 19.
        QTest::newRow("cell boundary: x 17 is column 0, x 18 column 1")
            << QPoint(17, 10) << QPoint(18, 10) << 0 << 2 << 1;
    }

    void drag_selects_a_range()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, current);
        Form1 window;
        press(window.i_palettePanel, from);
        // A press on its own leaves lastIndexSelected at 0, whatever cell was pressed.
        QCOMPARE(window.i_palettePanelInterface.lastIndexSelected(), 0);
        move(window.i_palettePanel, to);
        release(window.i_palettePanel, to);
        QCOMPARE(window.i_palettePanelInterface.selectedStart(), start);
        QCOMPARE(window.i_palettePanelInterface.selectedLength(), length);
        std::vector<int> expected;
        for (int i = start; i < start + length; ++i)
            expected.push_back(i);
        QCOMPARE(selected_entries(), expected);
        // The current entry follows the end of the drag; colors stay and nothing becomes unsaved.
        QCOMPARE(window.i_colorIndexNumber->value(), current);
        QVERIFY(!window.finalNotSaved());
    }

    void a_new_press_clears_the_old_selection()
    {
        Form1 window;
        press(window.i_palettePanel, cell_center(10));
        release(window.i_palettePanel, cell_center(20));
        // Press on 10 and release on 20 select the 11 entries from 10 to 20.
        QCOMPARE(selected_entries().size(), std::size_t(11));
        press(window.i_palettePanel, cell_center(100));
        // The new press clears the old selection at once, before any release.
        QVERIFY(selected_entries().empty());
        release(window.i_palettePanel, cell_center(100));
        QCOMPARE(selected_entries(), std::vector<int>{100});
    }

    void other_buttons_do_not_select()
    {
        Form1 window;
        press(window.i_palettePanel, cell_center(5), Qt::RightButton);
        move(window.i_palettePanel, cell_center(9), Qt::RightButton);
        release(window.i_palettePanel, cell_center(9), Qt::RightButton);
        QVERIFY(selected_entries().empty());
        QCOMPARE(window.i_palettePanelInterface.selectedLength(), 0);

        // Both buttons held: not a left-only press.
        press(window.i_palettePanel, cell_center(5), Qt::LeftButton | Qt::RightButton);
        // The release is of the left button while the right button is still held.
        release(window.i_palettePanel, cell_center(5), Qt::LeftButton, Qt::RightButton);
        QVERIFY(selected_entries().empty());

        // A drag ends only with the release of the left button: a right release changes nothing.
        press(window.i_palettePanel, cell_center(5));
        move(window.i_palettePanel, cell_center(6));
        // A right-button release while the left button is held does not end the drag, so the
        // selection is still 5..6.
        release(window.i_palettePanel, cell_center(9), Qt::RightButton, Qt::LeftButton);
        QCOMPARE(window.i_palettePanelInterface.selectedLength(), 2);
        move(window.i_palettePanel, cell_center(8));
        release(window.i_palettePanel, cell_center(8));
        // The left release at 8 ends the drag with 5..8, a length of 4.
        QCOMPARE(window.i_palettePanelInterface.selectedLength(), 4);
        // Moves after the release do not extend the selection.
        move(window.i_palettePanel, cell_center(20));
        QCOMPARE(window.i_palettePanelInterface.selectedLength(), 4);
    }

    void all_flags_and_marking()
    {
        Form1 window;
        // One open entry: only "all open".
        press(window.i_palettePanel, cell_center(3));
        release(window.i_palettePanel, cell_center(3));
        QVERIFY(window.i_palettePanelInterface.selectedAllOpen());
        QVERIFY(!window.i_palettePanelInterface.selectedAllFixed());
        QVERIFY(!window.i_palettePanelInterface.selectedAllUnusable());
        QVERIFY(window.i_markOpenRadio->isChecked());

        // Mark 10..20 "Don't Use": exactly those turn unusable and keep their colors.
        working().i_colors[15] = vendrix::color(1, 2, 3);
        press(window.i_palettePanel, cell_center(10));
        release(window.i_palettePanel, cell_center(20));
        window.i_markUnusableRadio->click();
        QVERIFY(window.i_markUnusableRadio->isChecked());
        QVERIFY(!window.i_markOpenRadio->isChecked());
        for (int i = 0; i < 256; ++i)
            QCOMPARE(working().is_unusable(i), i >= 10 && i <= 20);
        QVERIFY(working().i_colors[15] == vendrix::color(1, 2, 3));
        // The current entry stays at 20, the end of the drag, and marking does not make the final
        // image unsaved.
        QCOMPARE(window.i_colorIndexNumber->value(), 20);
        QVERIFY(!window.finalNotSaved());

        // Releasing on a selection of only those entries checks "Don't Use".
        press(window.i_palettePanel, cell_center(12));
        release(window.i_palettePanel, cell_center(18));
        QVERIFY(window.i_markUnusableRadio->isChecked());
        QVERIFY(!window.i_markFixedRadio->isChecked());
        QVERIFY(!window.i_markOpenRadio->isChecked());

        // Open and unusable mixed: none checked.
        press(window.i_palettePanel, cell_center(8));
        // The range 8..12 mixes open entries (8, 9) with unusable ones (10..12).
        release(window.i_palettePanel, cell_center(12));
        QVERIFY(!window.i_palettePanelInterface.selectedAllOpen());
        QVERIFY(!window.i_palettePanelInterface.selectedAllUnusable());
        QVERIFY(!window.i_markUnusableRadio->isChecked());
        QVERIFY(!window.i_markFixedRadio->isChecked());
        QVERIFY(!window.i_markOpenRadio->isChecked());

        // "Don't Change" on 8..12, then "Available" with an empty selection changes nothing.
        window.i_markFixedRadio->click();
        for (int i = 8; i <= 12; ++i)
            QVERIFY(working().is_fixed(i));
        // Setting the length to 0 clears the selected flags. An empty selection does not count as
        // all fixed.
        window.i_palettePanelInterface.setSelectedLength(0);
        QVERIFY(selected_entries().empty());
        QVERIFY(!window.i_palettePanelInterface.selectedAllFixed());
        std::vector<bool> fixed;
        for (int i = 0; i < 256; ++i)
            fixed.push_back(working().is_fixed(i));
        // With nothing selected, "Available" changes no entry's flags.
        window.i_markOpenRadio->click();
        for (int i = 0; i < 256; ++i)
            QCOMPARE(working().is_fixed(i), bool(fixed[std::size_t(i)]));
    }

    void property_setters_act_only_on_change()
    {
        vendrix::palette colors;
        // This interface is used on its own, with no widget. Each setter marks cells for redraw
        // only when its value actually changes.
        palettepanelinterface grid;
        grid.setShownPalette(&colors);
        grid.setSelectedStart(0);
        // The start is already 0, so setting it to 0 again marks nothing.
        QVERIFY(!grid.redrawNeeded());
        grid.setSelectedLength(3);
        QVERIFY(grid.redrawNeeded());
        QVERIFY(colors.is_selected(0) && colors.is_selected(2) && !colors.is_selected(3));
        QVERIFY(colors.is_redraw_needed(1));
        grid.setRedrawNeeded(false);
        clear_redraw_flags(colors);
        // Setting the same values again causes no redraw, neither for the panel nor for any entry.
        grid.setSelectedLength(3);
        grid.setSelectedStart(0);
        QVERIFY(!grid.redrawNeeded());
        for (int i = 0; i < 256; ++i)
            QVERIFY(!colors.is_redraw_needed(i));
        // Moving the range redraws the entries that left it and those that joined it.
        grid.setSelectedStart(1);
        // Moving the range from 0..2 to 1..3 marks entry 0, which left, and entry 3, which joined.
        // Entries 1 and 2 stay selected, so they are not marked.
        QVERIFY(colors.is_redraw_needed(0) && colors.is_redraw_needed(3) && !colors.is_redraw_needed(1));
        // Unusable entries only: "all unusable".
        QVERIFY(grid.selectedAllUnusable());
        // Ranges past entry 255 keep only the entries that exist.
        grid.setSelectedStart(254);
        // Start 254 with length 3 selects only 254 and 255.
        QVERIFY(colors.is_selected(254) && colors.is_selected(255));
    }

    void minimal_invalidate_rectangles()
    {
        Form1 window;
        QSignalSpy spy(window.i_palettePanel, &panelwidget::invalidated);
        clear_redraw_flags(working());

        // With no redraw flag set, no signal is sent.
        window.i_palettePanelInterface.minimal_invalidate(*window.i_palettePanel);
        QCOMPARE(spy.count(), 0);

        working().set_redraw_needed(0, true);
        window.i_palettePanelInterface.minimal_invalidate(*window.i_palettePanel);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toRect(), QRect(4, 4, 16, 16));

        working().set_redraw_needed(255, true);
        window.i_palettePanelInterface.minimal_invalidate(*window.i_palettePanel);
        // Entries 0 and 255 give one rectangle that spans both. Cell 255's right edge is 15 * 15 +
        // 4 + 16 = 245, so the width and height are 241.
        QCOMPARE(spy.takeFirst().at(0).toRect(), QRect(4, 4, 241, 241));

        // Entries 17 and 50: columns 1..2, rows 1..3.
        clear_redraw_flags(working());
        working().set_redraw_needed(17, true);
        working().set_redraw_needed(50, true);
        window.i_palettePanelInterface.minimal_invalidate(*window.i_palettePanel);
        // Entry 17 is at column 1, row 1, and entry 50 at column 2, row 3. X runs from 19 to 50
        // (width 31) and y from 19 to 65 (height 46).
        QCOMPARE(spy.takeFirst().at(0).toRect(), QRect(19, 19, 31, 46));

        // Without a palette nothing happens.
        palettepanelinterface bare;
        // An interface with no palette sends nothing.
        bare.minimal_invalidate(*window.i_palettePanel);
        QCOMPARE(spy.count(), 0);
    }

    void selection_drag_invalidates_only_what_changed()
    {
        Form1 window;
        window.show();
        // The window is shown and pending events are processed, so the paint after opening has
        // finished before the spy starts counting.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QSignalSpy spy(window.i_palettePanel, &panelwidget::invalidated);
        press(window.i_palettePanel, cell_center(33));
        move(window.i_palettePanel, cell_center(34));
        QCOMPARE(spy.count(), 1);
        // The press and one move together send a single signal, which covers exactly cells 33 and
        // 34.
        QCOMPARE(spy.takeFirst().at(0).toRect(), cell_rect(33).united(cell_rect(34)));
    }

    void cells_are_drawn_as_designed()
    {
        vendrix::palette colors;
        colors.i_colors[0] = vendrix::color(200, 10, 20);  // open, selected
        colors.set_open(0);
        colors.set_selected(0, true);
        colors.i_colors[1] = vendrix::color(10, 200, 20);  // fixed
        colors.set_fixed(1);
        colors.i_colors[2] = vendrix::color(10, 20, 200);  // unusable
        colors.set_unusable(2);
        for (int i = 0; i < 256; ++i)
            colors.set_redraw_needed(i, true);
        palettepanelinterface grid;
        grid.setShownPalette(&colors);
        grid.setRedrawNeeded(true);

        // The image is the 246-pixel size of the grid's client area. The background color is one
        // no cell draws, so gaps between cells can be told apart.
        QImage image(246, 246, QImage::Format_RGB32);
        const QColor background(1, 2, 3);
        image.fill(background);
        {
            QPainter painter(&image);
            grid.paint(painter);
        }
        const QPalette& system = QApplication::palette();
        const QRgb highlight = system.color(QPalette::Highlight).rgb();
        const QRgb face = system.color(QPalette::Button).rgb();
        const QRgb light = system.color(QPalette::Light).rgb();
        const QRgb dark = system.color(QPalette::Dark).rgb();
        auto at = [&](int x, int y) { return image.pixel(x, y); };

        // Entry 0 at (5, 5): frame, three-pixel highlight border, color inside, open marker.
        QCOMPARE(at(5, 5), highlight);
        QCOMPARE(at(16, 16), highlight);
        QCOMPARE(at(4, 4), highlight);
        QCOMPARE(at(17, 17), highlight);
        QCOMPARE(at(6, 6), highlight);
        QCOMPARE(at(7, 7), qRgb(200, 10, 20));
        QCOMPARE(at(10, 10), light);
        QCOMPARE(at(11, 11), light);
        QCOMPARE(at(9, 9), dark);
        QCOMPARE(at(12, 12), dark);
        QCOMPARE(at(18, 18), background);  // between footprints

        // Entry 1 at (20, 5): a plain swatch, unselected ring in the face color, no marker.
        QCOMPARE(at(19, 4), face);
        // For the unselected entry 1, (19, 4) is in the face color and (20, 5) is drawn in the
        // highlight color; the swatch fills from (21, 6) to (26, 11).
        QCOMPARE(at(20, 5), highlight);
        QCOMPARE(at(21, 6), qRgb(10, 200, 20));
        QCOMPARE(at(26, 11), qRgb(10, 200, 20));

        // Entry 2 at (35, 5): the hatch, two-pixel diagonals rising to the right.
        int fore = 0, back = 0;
        for (int y = 6; y <= 15; ++y) {
            for (int x = 36; x <= 45; ++x) {
                // A pixel is on the line when (x + y) % 4 is below 2. For example, (36, 8) gives
                // 44 % 4 = 0, a line pixel, and (36, 6) gives 42 % 4 = 2, the face color.
                const bool line = ((x + y) % 4) < 2;
                QCOMPARE(at(x, y), line ? qRgb(10, 20, 200) : face);
                (line ? fore : back)++;
            }
        }
        // Requiring both kinds of pixel means the cell cannot pass by being all color or all face.
        QVERIFY(fore > 0 && back > 0);

        // Painting cleared every redraw flag and the panel flag.
        for (int i = 0; i < 256; ++i)
            QVERIFY(!colors.is_redraw_needed(i));
        QVERIFY(!grid.redrawNeeded());
    }

    void paint_skips_cells_outside_the_clip()
    {
        vendrix::palette colors;
        for (int i = 0; i < 256; ++i) {
            colors.i_colors[i] = vendrix::color(50, 60, 70);
            colors.set_fixed(i);
            colors.set_redraw_needed(i, true);
        }
        palettepanelinterface grid;
        grid.setShownPalette(&colors);
        QImage image(246, 246, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            const QRect clip = cell_rect(17);
            // Only cell 17's rectangle is passed as the clip.
            grid.paint(painter, &clip);
        }
        // Cell 17 and its touching neighbours are drawn (the test is generous by one pixel).
        QVERIFY(!colors.is_redraw_needed(17));
        // The point 3 pixels inside cell 17's swatch shows the color.
        QCOMPARE(image.pixel(15 * 1 + 5 + 3, 15 * 1 + 5 + 3), qRgb(50, 60, 70));
        // Cells 50 and 255 are outside the clip, so they stay undrawn and keep their redraw flags.
        QVERIFY(colors.is_redraw_needed(50));
        QVERIFY(colors.is_redraw_needed(255));
        QCOMPARE(image.pixel(15 * 15 + 5 + 3, 15 * 15 + 5 + 3), qRgb(0, 0, 0));
    }

    void without_a_palette()
    {
        palettepanelinterface grid;
        // Without a palette, press and release select nothing.
        grid.mouse_down(mouseevent{Qt::LeftButton, 20, 20});
        grid.mouse_up(mouseevent{Qt::LeftButton, 20, 20});
        QCOMPARE(grid.selectedLength(), 0);
        QImage image(246, 246, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            grid.paint(painter);
        }
        // Even without a palette the cells are drawn, in black. The check is at entry 151 (column
        // 7, row 9), and 2 pixels further in there is still black, so no open marker appears.
        QCOMPARE(image.pixel(15 * 7 + 5 + 3, 15 * 9 + 5 + 3), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(15 * 7 + 5 + 5, 15 * 9 + 5 + 5), qRgb(0, 0, 0));  // no marker
    }
};

QTEST_MAIN(test_palettepanel)
#include "test_palettepanel.moc"
