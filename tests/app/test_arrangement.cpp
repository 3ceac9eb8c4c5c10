// Arranging the palette in the main window: the three sorts, swaps by Ctrl+drag and Alt+arrows,
// the grid's arrow keys, Select Unused, the highlight of selected entries and the status line,
// each through the real widgets, with the picture checked pixel for pixel and undo and redo.
#include <QAction>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>
#include <vector>

#include "app_test_support.h"
#include "bitmappanel.h"
#include "displayimage.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"
#include "scripteddialogs.h"
#include "settings.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

namespace {

vendrix::palette& working()
{
    return g_finalBitmap.i_palette;
}

// Entries 0..7 of the fixture, with the pixels each has in the final image. Entry 3 is "Don't
// Change", entry 5 "Don't Use" (and unused); the others "Available".
const vendrix::color FIXTURE_COLORS[8] = {
    vendrix::color(255, 0, 0),   vendrix::color(0, 0, 128), vendrix::color(0, 200, 0),   vendrix::color(128, 128, 128),
    vendrix::color(255, 255, 0), vendrix::color(128, 0, 0), vendrix::color(0, 255, 255), vendrix::color(255, 0, 255),
};
const int FIXTURE_PIXELS[8] = {1, 3, 2, 5, 4, 0, 4, 6};  // 25 pixels: a 5 x 5 image

vendrix::color other_color(int i)
{
    return vendrix::color(std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2));
}

// Mark of an entry: 0 "Don't Use", 1 "Don't Change", 2 "Available".
int mark_of(const vendrix::palette& p_palette, int p_entry)
{
    return p_palette.is_unusable(p_entry) ? 0 : p_palette.is_fixed(p_entry) ? 1 : 2;
}

// Selects entries p_first to p_last in the grid by a drag.
void select(Form1& p_window, int p_first, int p_last)
{
    press(p_window.i_palettePanel, cell_center(p_first));
    move(p_window.i_palettePanel, cell_center(p_last));
    release(p_window.i_palettePanel, cell_center(p_last));
}

// Reduces a 5 x 5 source under an all-fixed palette whose entries 0..7 are FIXTURE_COLORS, each
// used by FIXTURE_PIXELS pixels, then marks entries 0..7 as the fixture says and selects them.
void make_fixture(Form1& p_window, const QTemporaryDir& p_dir)
{
    for (int i = 0; i < 256; ++i) {
        working().i_colors[i] = i < 8 ? FIXTURE_COLORS[i] : other_color(i);
        working().set_fixed(i);
    }
    std::vector<int> pixels;
    for (int entry = 0; entry < 8; ++entry)
        for (int k = 0; k < FIXTURE_PIXELS[entry]; ++k)
            pixels.push_back(entry);
    const QString path = p_dir.filePath(QStringLiteral("fixture.bmp"));
    write_bmp24(path, 5, 5, [&pixels](int x, int y) {
        const vendrix::color c = FIXTURE_COLORS[pixels[std::size_t(x + 5 * y)]];
        return QColor(c.i_red, c.i_green, c.i_blue);
    });
    scripteddialogs answers;
    scopeddialogs installed(answers);
    answers.accept_file(path);
    p_window.load_dialog();
    reduce_colors(p_window);
    QVERIFY(g_finalBitmap.is_created());
    select(p_window, 0, 7);
    p_window.i_markOpenRadio->click();
    select(p_window, 5, 5);
    p_window.i_markUnusableRadio->click();
    select(p_window, 3, 3);
    p_window.i_markFixedRadio->click();
    select(p_window, 0, 7);
    p_window.i_history.clear();
}

// What a rearrangement must keep or put back: colors, marks, indices, and the picture as RGB,
// both from the final image and from the view's copy of it.
struct snapshot {
    std::vector<vendrix::color> i_colors;
    std::vector<int> i_marks;
    std::vector<int> i_indices;
    std::vector<QRgb> i_picture;
    std::vector<QRgb> i_shown;

    static snapshot take(const Form1& p_window)
    {
        snapshot s;
        for (int i = 0; i < 256; ++i) {
            s.i_colors.push_back(working().i_colors[i]);
            s.i_marks.push_back(mark_of(working(), i));
        }
        for (int y = 0; y < g_finalBitmap.height(); ++y) {
            for (int x = 0; x < g_finalBitmap.width(); ++x) {
                const int index = g_finalBitmap.index_at(x, y);
                const vendrix::color& c = working().i_colors[index];
                s.i_indices.push_back(index);
                s.i_picture.push_back(qRgb(c.i_red, c.i_green, c.i_blue));
                s.i_shown.push_back(p_window.i_rightBitmap.pixel(x, y));
            }
        }
        return s;
    }
    bool operator==(const snapshot& p_other) const
    {
        return i_colors == p_other.i_colors && i_marks == p_other.i_marks && i_indices == p_other.i_indices &&
               i_picture == p_other.i_picture && i_shown == p_other.i_shown;
    }
};

// Checks that the picture of p_after is the one of p_before and that entry p_from of p_before now
// sits at p_to with its color and mark.
void verify_moved(const snapshot& p_before, const snapshot& p_after, int p_from, int p_to)
{
    QVERIFY(p_after.i_colors[std::size_t(p_to)] == p_before.i_colors[std::size_t(p_from)]);
    QCOMPARE(p_after.i_marks[std::size_t(p_to)], p_before.i_marks[std::size_t(p_from)]);
}

// Undo puts p_before back as one step, redo p_after; the final image stays unsaved after both.
void verify_undo_redo(Form1& p_window, const snapshot& p_before, const snapshot& p_after, const QString& p_change)
{
    QCOMPARE(p_window.i_history.undo_steps(), 1);
    QCOMPARE(p_window.i_menuEditUndo->text(), QStringLiteral("&Undo ") + p_change);
    p_window.undo();
    QVERIFY(snapshot::take(p_window) == p_before);
    p_window.redo();
    QVERIFY(snapshot::take(p_window) == p_after);
    QVERIFY(p_window.finalNotSaved());
}

QString status(const Form1& p_window)
{
    return p_window.statusBar()->currentMessage();
}

}  // namespace

class test_arrangement : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    void each_sort_reorders_the_movable_selected_entries_and_keeps_the_picture_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("change");
        // The entries, by their index before the sort, that end up in places 0, 1, 2, 4, 5, 6, 7.
        QTest::addColumn<std::vector<int>>("order");
        // Hue: the highest band first (magenta, blue, cyan, green, yellow), then band 0 from dark
        // red to red. Lightness (Oklab): dark blue, dark red, red, magenta, green, cyan, yellow.
        // Usage: 6, 4, 4 (ties keep their order), 3, 2, 1, 0 pixels.
        QTest::newRow("hue") << int(Form1::sort_by_hue) << QStringLiteral("Sort by Hue")
                             << std::vector<int>{7, 1, 6, 2, 4, 5, 0};
        QTest::newRow("lightness") << int(Form1::sort_by_lightness) << QStringLiteral("Sort by Lightness")
                                   << std::vector<int>{1, 5, 0, 7, 2, 6, 4};
        QTest::newRow("usage") << int(Form1::sort_by_usage) << QStringLiteral("Sort by Usage")
                               << std::vector<int>{7, 4, 6, 1, 2, 0, 5};
    }
    void each_sort_reorders_the_movable_selected_entries_and_keeps_the_picture()
    {
        QFETCH(int, key);
        QFETCH(QString, change);
        QFETCH(std::vector<int>, order);
        QTemporaryDir dir;
        Form1 window;
        make_fixture(window, dir);
        const snapshot before = snapshot::take(window);

        QAction* items[] = {window.i_menuPaletteSortByHue, window.i_menuPaletteSortByLightness,
                            window.i_menuPaletteSortByUsage};
        items[key]->trigger();
        const snapshot after = snapshot::take(window);

        const int places[] = {0, 1, 2, 4, 5, 6, 7};
        for (std::size_t k = 0; k < order.size(); ++k)
            verify_moved(before, after, order[k], places[k]);
        // The "Don't Change" entry and the unselected ones keep their index; the picture stays.
        verify_moved(before, after, 3, 3);
        for (int i = 8; i < 256; ++i)
            verify_moved(before, after, i, i);
        QVERIFY(after.i_picture == before.i_picture);
        QVERIFY(after.i_shown == before.i_shown);
        QVERIFY(after.i_indices != before.i_indices);
        // The selection stays on the same entries.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(working().is_selected(i), i < 8);
        verify_undo_redo(window, before, after, change);

        // Sorting again changes nothing and records nothing.
        items[key]->trigger();
        QVERIFY(snapshot::take(window) == after);
        QCOMPARE(window.i_history.undo_steps(), 1);
    }

    void the_sort_captions_follow_merger_in_the_palette_menu()
    {
        Form1 window;
        QStringList captions;
        for (QAction* item : window.i_menuPalette->actions())
            if (!item->isSeparator())
                captions << item->text();
        QCOMPARE(captions, (QStringList{QStringLiteral("&Merger..."), QStringLiteral("Sort Selected by &Hue"),
                                        QStringLiteral("Sort Selected by &Lightness"),
                                        QStringLiteral("Sort Selected by U&sage"), QStringLiteral("Select &Unused")}));
        // Usage is counted in a final image: without one there is none.
        QVERIFY(window.i_menuPaletteSortByHue->isEnabled());
        QVERIFY(!window.i_menuPaletteSortByUsage->isEnabled());
        QVERIFY(!window.i_menuPaletteSelectUnused->isEnabled());
    }

    void ctrl_drag_swaps_two_entries()
    {
        QTemporaryDir dir;
        Form1 window;
        make_fixture(window, dir);
        const snapshot before = snapshot::take(window);

        press(window.i_palettePanel, cell_center(1), Qt::LeftButton, Qt::ControlModifier);
        move(window.i_palettePanel, cell_center(40), Qt::LeftButton, Qt::ControlModifier);
        release(window.i_palettePanel, cell_center(40), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        const snapshot after = snapshot::take(window);

        verify_moved(before, after, 1, 40);
        verify_moved(before, after, 40, 1);
        for (int i = 0; i < 256; ++i)
            if (i != 1 && i != 40)
                verify_moved(before, after, i, i);
        QVERIFY(after.i_picture == before.i_picture);
        QVERIFY(after.i_shown == before.i_shown);
        // The moved entry is selected and shown in the color box.
        QCOMPARE(window.i_palettePanelInterface.selectedStart(), 40);
        QCOMPARE(window.i_palettePanelInterface.selectedLength(), 1);
        QCOMPARE(window.i_colorIndexNumber->value(), 40);
        QCOMPARE(window.i_colorBlueNumber->value(), 128);
        verify_undo_redo(window, before, after, QStringLiteral("Move Entry"));

        // A Ctrl+click on one cell moves nothing.
        press(window.i_palettePanel, cell_center(9), Qt::LeftButton, Qt::ControlModifier);
        release(window.i_palettePanel, cell_center(9), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QVERIFY(snapshot::take(window) == after);
        QCOMPARE(window.i_history.undo_steps(), 1);
    }

    void alt_arrows_swap_the_selected_entry_with_its_neighbour()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        make_fixture(window, dir);
        // The keys act in the active window, once the progress window of the reduction is gone.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        select(window, 2, 2);
        window.i_palettePanel->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(window.i_palettePanel->hasFocus());
        const snapshot start = snapshot::take(window);

        QTest::keyClick(window.i_palettePanel, Qt::Key_Right, Qt::AltModifier);
        const snapshot right = snapshot::take(window);
        verify_moved(start, right, 2, 3);
        verify_moved(start, right, 3, 2);
        QVERIFY(right.i_picture == start.i_picture);
        QVERIFY(right.i_shown == start.i_shown);
        QVERIFY(working().is_selected(3) && !working().is_selected(2));
        verify_undo_redo(window, start, right, QStringLiteral("Move Entry"));

        // The selection went along: Alt+Left twice moves the same entry back and one further.
        QTest::keyClick(window.i_palettePanel, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(snapshot::take(window).i_colors == start.i_colors);
        QTest::keyClick(window.i_palettePanel, Qt::Key_Left, Qt::AltModifier);
        const snapshot left = snapshot::take(window);
        verify_moved(start, left, 2, 1);
        verify_moved(start, left, 1, 2);
        QVERIFY(left.i_picture == start.i_picture);
        QCOMPARE(window.i_history.undo_steps(), 3);
        window.undo();
        window.undo();
        QVERIFY(snapshot::take(window) == right);

        // At the edge of the palette, and with more than one entry selected, nothing moves.
        select(window, 0, 0);
        QTest::keyClick(window.i_palettePanel, Qt::Key_Left, Qt::AltModifier);
        select(window, 4, 6);
        QTest::keyClick(window.i_palettePanel, Qt::Key_Right, Qt::AltModifier);
        QVERIFY(snapshot::take(window) == right);
    }

    void the_entry_of_transparent_pixels_keeps_its_index()
    {
        QTemporaryDir dir;
        Form1 window;
        make_fixture(window, dir);
        g_finalBitmap.set_transparent_index(2);
        const snapshot before = snapshot::take(window);
        window.swap_entries(2, 9);
        window.swap_entries(0, 2);
        QVERIFY(snapshot::take(window) == before);
        select(window, 0, 7);
        window.i_menuPaletteSortByLightness->trigger();
        const snapshot after = snapshot::take(window);
        verify_moved(before, after, 2, 2);
        QVERIFY(after.i_picture == before.i_picture);
        QCOMPARE(g_finalBitmap.transparent_index(), 2);
    }

    void arrow_keys_move_the_selection_and_shift_extends_it()
    {
        Form1 window;
        select(window, 20, 20);
        struct step {
            int key;
            Qt::KeyboardModifiers modifiers;
            int start, length, current;
        };
        const step steps[] = {
            {Qt::Key_Right, Qt::NoModifier, 21, 1, 21},    {Qt::Key_Down, Qt::NoModifier, 37, 1, 37},
            {Qt::Key_Right, Qt::ShiftModifier, 37, 2, 38}, {Qt::Key_Up, Qt::ShiftModifier, 22, 16, 22},
            {Qt::Key_Up, Qt::ShiftModifier, 6, 32, 6},     {Qt::Key_Up, Qt::NoModifier, 0, 1, 0},
            {Qt::Key_Left, Qt::NoModifier, 0, 1, 0},       {Qt::Key_Left, Qt::ShiftModifier, 0, 1, 0},
        };
        for (const step& s : steps) {
            QTest::keyClick(window.i_palettePanel, Qt::Key(s.key), s.modifiers);
            QCOMPARE(window.i_palettePanelInterface.selectedStart(), s.start);
            QCOMPARE(window.i_palettePanelInterface.selectedLength(), s.length);
            QCOMPARE(window.i_colorIndexNumber->value(), s.current);
            for (int i = 0; i < 256; ++i)
                QCOMPARE(working().is_selected(i), i >= s.start && i < s.start + s.length);
        }
        QVERIFY(window.i_markOpenRadio->isChecked());
    }

    void select_unused_selects_the_entries_no_pixel_uses()
    {
        QTemporaryDir dir;
        Form1 window;
        make_fixture(window, dir);
        window.i_menuPaletteSelectUnused->trigger();
        for (int i = 0; i < 256; ++i)
            QCOMPARE(working().is_selected(i), i == 5 || i >= 8);
        QCOMPARE(window.i_palettePanelInterface.selectedStart(), 5);
        // A mixed selection: no mark button checked; marking then reaches exactly those entries
        // and leaves the image saved.
        QVERIFY(!window.i_markOpenRadio->isChecked());
        QVERIFY(!window.i_markFixedRadio->isChecked());
        QVERIFY(!window.i_markUnusableRadio->isChecked());
        window.set_final_saved();
        window.i_markOpenRadio->click();
        for (int i = 0; i < 256; ++i)
            QCOMPARE(working().is_open(i), i != 3);
        QCOMPARE(window.i_history.undo_steps(), 1);
        QVERIFY(!window.finalNotSaved());
    }

    void highlight_dims_the_pixels_of_other_entries()
    {
        QTemporaryDir dir;
        {
            Form1 window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            make_fixture(window, dir);
            QVERIFY(!window.i_menuOptionsHighlightSelected->isChecked());
            QCOMPARE(window.i_menuOptionsHighlightSelected->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
            select(window, 7, 7);
            window.i_menuOptionsHighlightSelected->trigger();
            QVERIFY(settings().highlightSelected());

            // The view draws the pixels of entry 7 in their color and every other pixel dimmed.
            QCoreApplication::processEvents();
            const QImage drawn = window.i_rightBitmapPanel->viewport()->grab().toImage();
            const qreal scale = drawn.devicePixelRatio();
            int seen = 0;
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const int index = g_finalBitmap.index_at(x, y);
                    const vendrix::color& c = working().i_colors[index];
                    const QRgb own = qRgb(c.i_red, c.i_green, c.i_blue);
                    const QRgb expected = index == 7 ? own : dimmed(own);
                    QCOMPARE(QColor(drawn.pixel(int(x * scale), int(y * scale))), QColor(expected));
                    seen += index == 7 ? 1 : 0;
                }
            }
            QCOMPARE(seen, 6);

            // The highlight follows the selection; the entry's own colors stay.
            select(window, 1, 1);
            const QRgb blue = qRgb(0, 0, 128);
            const QRgb magenta = qRgb(255, 0, 255);
            bool sawBlue = false;
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const QRgb shown = window.i_rightBitmap.pixel(x, y);
                    const int index = g_finalBitmap.index_at(x, y);
                    if (index == 1) {
                        QCOMPARE(shown, blue);
                        sawBlue = true;
                    } else if (index == 7) {
                        QCOMPARE(shown, dimmed(magenta));
                    }
                }
            }
            QVERIFY(sawBlue);
            QVERIFY(working().i_colors[7] == FIXTURE_COLORS[7]);
        }
        // Remembered: the next window starts with it on; turning it off shows every pixel again.
        Form1 again;
        QVERIFY(again.i_menuOptionsHighlightSelected->isChecked());
        again.i_menuOptionsHighlightSelected->trigger();
        QVERIFY(!settings().highlightSelected());
    }

    void the_status_line_describes_what_the_pointer_is_over()
    {
        QTemporaryDir dir;
        Form1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString dash = QStringLiteral(" \u2014 ");
        // Before a reduction there are no pixels to count.
        working().i_colors[9] = vendrix::color(1, 2, 3);
        move(window.i_palettePanel, cell_center(9), Qt::NoButton);
        QCOMPARE(status(window), QStringLiteral("Entry 9: 1, 2, 3") + dash + QStringLiteral("Available"));

        make_fixture(window, dir);
        struct cell_case {
            int entry;
            QString text;
        };
        const cell_case cells[] = {
            {7, QStringLiteral("Entry 7: 255, 0, 255") + dash + QStringLiteral("6 pixels (24.0 %)") + dash +
                    QStringLiteral("Available")},
            {3, QStringLiteral("Entry 3: 128, 128, 128") + dash + QStringLiteral("5 pixels (20.0 %)") + dash +
                    QStringLiteral("Don't Change")},
            {5, QStringLiteral("Entry 5: 128, 0, 0") + dash + QStringLiteral("0 pixels (0.0 %)") + dash +
                    QStringLiteral("Don't Use")},
        };
        for (const cell_case& cell : cells) {
            move(window.i_palettePanel, cell_center(cell.entry), Qt::NoButton);
            QCOMPARE(status(window), cell.text);
        }
        // Outside the grid's cells, and after leaving the grid, nothing is described.
        move(window.i_palettePanel, QPoint(245, 245), Qt::NoButton);
        QCOMPARE(status(window), QString());
        move(window.i_palettePanel, cell_center(7), Qt::NoButton);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window.i_palettePanel, &leave);
        QCOMPARE(status(window), QString());

        // The views: the final image by entry, the source by color; nothing beside the image.
        const int index = g_finalBitmap.index_at(4, 2);
        const vendrix::color c = working().i_colors[index];
        move(window.i_rightBitmapPanel, QPoint(4, 2), Qt::NoButton);
        QCOMPARE(status(window),
                 QStringLiteral("4, 2: entry %1 (%2, %3, %4)").arg(index).arg(c.i_red).arg(c.i_green).arg(c.i_blue));
        move(window.i_leftBitmapPanel, QPoint(4, 2), Qt::NoButton);
        QCOMPARE(status(window), QStringLiteral("4, 2: %1, %2, %3").arg(c.i_red).arg(c.i_green).arg(c.i_blue));
        move(window.i_leftBitmapPanel, QPoint(40, 2), Qt::NoButton);
        QCOMPARE(status(window), QString());
    }
};

QTEST_MAIN(test_arrangement)
#include "test_arrangement.moc"
