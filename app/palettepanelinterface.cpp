// The palette grid: drawing, hit testing and the selection gestures.
#include "palettepanelinterface.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "panelwidget.h"

namespace vendrix_win {

namespace {

// The distance from one cell to the next, across and down; entry i is in column i % 16 and row i /
// 16.
constexpr int PITCH = palettepanelinterface::COLOR_RECT_WIDTH + palettepanelinterface::COLOR_RECT_SPACING;
// The top-left pixel of entry 0's swatch outline; the selection frame reaches one pixel further
// out.
constexpr int ORIGIN = 5;

// One-pixel outline whose corner pixels are (a, b) and (p, q).
void outline(QPainter& p_graphics, const QColor& p_color, int a, int b, int p, int q)
{
    // With antialiasing off, a 1-pixel pen covers both corners, so a width of p - a still draws
    // from a to p inclusive.
    p_graphics.setPen(QPen(p_color, 1));
    p_graphics.setBrush(Qt::NoBrush);
    p_graphics.drawRect(QRect(a, b, p - a, q - b));
}

// Fills the pixels from (a, b) to (p, q), both corners included.
void fill(QPainter& p_graphics, const QBrush& p_brush, int a, int b, int p, int q)
{
    // A QRect built from two points includes both of them. For example, x + 1 to x + 10 fills 10
    // pixels.
    p_graphics.fillRect(QRect(QPoint(a, b), QPoint(p, q)), p_brush);
}

// Diagonal lines two pixels wide rising to the right, repeating every four pixels, in p_fore
// over p_back.
QBrush hatch_brush(const QColor& p_fore, const QColor& p_back)
{
    // A pixel takes p_fore when (x + y) % 4 is 0 or 1. Row 0 therefore gets columns 0 and 1, and
    // row 1 gets columns 0 and 3. The brush tiles this 4 by 4 image.
    QImage pattern(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pattern.setPixel(x, y, ((x + y) % 4) < 2 ? p_fore.rgb() : p_back.rgb());
    return QBrush(pattern);
}

}  // namespace

// An unchanged start is ignored, so the redraw flag reports only real changes. No range check is
// made here; reselect touches only entries 0 to 255.
void palettepanelinterface::setSelectedStart(int p_selectedStart)
{
    if (p_selectedStart == i_selectedStart)
        return;
    i_selectedStart = p_selectedStart;
    i_redrawNeeded = true;
    reselect();
}

void palettepanelinterface::setSelectedLength(int p_selectedLength)
{
    if (p_selectedLength == i_selectedLength)
        return;
    i_selectedLength = p_selectedLength;
    i_redrawNeeded = true;
    reselect();
}

// i_selectLastIndexEnd is -1 after a press and after an empty select_entries; the clamp reports 0
// in those cases.
int palettepanelinterface::lastIndexSelected() const
{
    return std::clamp(i_selectLastIndexEnd, 0, 255);
}

// The palette's selected flags are made to match the range [start, start + length), and only
// entries whose flag changes are marked for redraw. The three summaries are ANDed over the
// selected entries.
void palettepanelinterface::reselect()
{
    i_selectedAllOpen = true;
    i_selectedAllFixed = true;
    i_selectedAllUnusable = true;
    if (i_palette) {
        for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
            if (i_selectedStart <= i && i < i_selectedStart + i_selectedLength) {
                if (!i_palette->is_selected(i)) {
                    i_palette->set_selected(i, true);
                    i_palette->set_redraw_needed(i, true);
                }
                i_selectedAllOpen = i_selectedAllOpen && i_palette->is_open(i);
                i_selectedAllFixed = i_selectedAllFixed && i_palette->is_fixed(i);
                i_selectedAllUnusable = i_selectedAllUnusable && i_palette->is_unusable(i);
            } else if (i_palette->is_selected(i)) {
                i_palette->set_selected(i, false);
                i_palette->set_redraw_needed(i, true);
            }
        }
    }
    // An AND over no entries would give true, so an empty selection reports none of the three.
    if (i_selectedLength == 0) {
        i_selectedAllOpen = false;
        i_selectedAllFixed = false;
        i_selectedAllUnusable = false;
    }
}

// Both ends are clamped to 0 to 255. For example, select_range(300, 5) anchors at 255 and selects
// 5 to 255, a length of 251.
void palettepanelinterface::select_range(int p_anchor, int p_end)
{
    i_selectIndexStart = std::clamp(p_anchor, 0, 255);
    update_selection(std::clamp(p_end, 0, 255));
    i_redrawNeeded = true;
}

// The palette's flags follow the array exactly, gaps included, while start and length span from
// the first set entry to the last. For example, with entries 2 and 9 set, the start is 2 and the
// length 8, but only 2 and 9 are selected. With nothing set, the start is 0, the length 0 and the
// last index -1.
void palettepanelinterface::select_entries(const bool (&p_selected)[vendrix::palette::NUM_ENTRIES])
{
    int first = -1, last = -1;
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        if (!p_selected[i])
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    i_selectedStart = std::max(first, 0);
    i_selectedLength = first < 0 ? 0 : last - first + 1;
    i_selectIndexStart = std::max(first, 0);
    i_selectLastIndexEnd = last;
    if (i_palette) {
        for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
            if (i_palette->is_selected(i) != p_selected[i]) {
                i_palette->set_selected(i, p_selected[i]);
                i_palette->set_redraw_needed(i, true);
            }
        }
    }
    i_redrawNeeded = true;
    // recount_selection works from the actual flags; reselect would fill the gaps in the range.
    recount_selection();
}

void palettepanelinterface::recount_selection()
{
    bool any = false;
    i_selectedAllOpen = true;
    i_selectedAllFixed = true;
    i_selectedAllUnusable = true;
    if (i_palette) {
        for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
            if (!i_palette->is_selected(i))
                continue;
            any = true;
            i_selectedAllOpen = i_selectedAllOpen && i_palette->is_open(i);
            i_selectedAllFixed = i_selectedAllFixed && i_palette->is_fixed(i);
            i_selectedAllUnusable = i_selectedAllUnusable && i_palette->is_unusable(i);
        }
    }
    if (!any) {
        i_selectedAllOpen = false;
        i_selectedAllFixed = false;
        i_selectedAllUnusable = false;
    }
}

int palettepanelinterface::selectionAnchor() const
{
    return std::clamp(i_selectIndexStart, 0, 255);
}

// The bounding box, in cells, of the entries marked for redraw, turned into pixels with a margin
// for the selection frame. With nothing marked, the minimums stay at 15 and the maximums at 0, so
// right minus left is negative and the rectangle is empty.
QRect palettepanelinterface::minimal_rect() const
{
    if (!i_palette)
        return QRect();
    int minCol = 15, minRow = 15, maxCol = 0, maxRow = 0;
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        if (!i_palette->is_redraw_needed(i))
            continue;
        const int col = i % 16;
        const int row = i / 16;
        minCol = std::min(minCol, col);
        maxCol = std::max(maxCol, col);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
    }
    const int left = PITCH * minCol + 4;
    const int right = PITCH * (maxCol + 1) + 5;
    const int top = PITCH * minRow + 4;
    const int bottom = PITCH * (maxRow + 1) + 5;
    if (right - left <= 0 || bottom - top <= 0)
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

// Only paint clears the per-entry redraw flags. Invalidating does not clear them.
void palettepanelinterface::minimal_invalidate(panelwidget& p_panel)
{
    const QRect rect = minimal_rect();
    if (!rect.isEmpty())
        p_panel.invalidate(rect);
}

// Each cell is drawn in layers: the outline, the fill (hatched when unusable), the transparency
// checker, the selection frames, the open marker and then the sub-palette marks. Afterwards the
// entry's redraw flag is cleared.
void palettepanelinterface::paint(QPainter& p_graphics, const QRect* p_clipRect)
{
    const QPalette& system = QApplication::palette();
    const QColor highlight = system.color(QPalette::Active, QPalette::Highlight);
    const QColor face = system.color(QPalette::Active, QPalette::Button);
    const QColor light = system.color(QPalette::Active, QPalette::Light);
    const QColor dark = system.color(QPalette::Active, QPalette::Dark);

    p_graphics.save();
    p_graphics.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        QColor entryColor(0, 0, 0);
        bool selected = false, unusable = false, open = false;
        if (i_palette) {
            const vendrix::color& c = i_palette->i_colors[i];
            entryColor = QColor(c.i_red, c.i_green, c.i_blue);
            selected = i_palette->is_selected(i);
            unusable = i_palette->is_unusable(i);
            open = i_palette->is_open(i);
        }
        const int x = PITCH * (i % 16) + ORIGIN;
        const int y = PITCH * (i / 16) + ORIGIN;
        if (p_clipRect) {
            const int left = p_clipRect->x();
            const int top = p_clipRect->y();
            const int right = left + p_clipRect->width();
            const int bottom = top + p_clipRect->height();
            // A cell draws from x - 1 to x + 12. A cell wholly outside the clip is skipped and
            // keeps its redraw flag.
            if (x + 13 < left || y + 13 < top || x - 1 > right || y - 1 > bottom)
                continue;
        }
        outline(p_graphics, highlight, x, y, x + 11, y + 11);
        if (unusable)
            fill(p_graphics, hatch_brush(entryColor, face), x + 1, y + 1, x + 10, y + 10);
        else
            fill(p_graphics, QBrush(entryColor), x + 1, y + 1, x + 10, y + 10);
        if (i == transparentEntry()) {
            // The lower right half of the swatch shows a checkerboard of 2-pixel squares.
            for (int dy = 0; dy < 10; ++dy)
                for (int dx = 9 - dy; dx < 10; ++dx)
                    fill(p_graphics, QBrush((dx / 2 + dy / 2) % 2 ? QColor(204, 204, 204) : QColor(255, 255, 255)),
                         x + 1 + dx, y + 1 + dy, x + 1 + dx, y + 1 + dy);
        }
        if (selected) {
            outline(p_graphics, highlight, x - 1, y - 1, x + 12, y + 12);
            outline(p_graphics, highlight, x + 1, y + 1, x + 10, y + 10);
        } else {
            outline(p_graphics, face, x - 1, y - 1, x + 12, y + 12);
        }
        if (open) {
            fill(p_graphics, QBrush(light), x + 5, y + 5, x + 6, y + 6);
            outline(p_graphics, dark, x + 4, y + 4, x + 7, y + 7);
        }
        // For example, with a size of 16 and a count of 3, bars mark entries 0, 16 and 32, and
        // entries 48 to 255 get the diagonal line.
        if (i_subPaletteCount > 0) {
            const int sub = i / i_subPaletteSize;
            if (sub >= i_subPaletteCount) {
                // Past the sub-palettes: no tile uses the entry.
                p_graphics.setPen(dark);
                p_graphics.drawLine(x + 1, y + 1, x + 10, y + 10);
            } else if (i % i_subPaletteSize == 0) {
                // A sub-palette begins: a bar down the cell's left edge.
                fill(p_graphics, QBrush(dark), x - 1, y - 1, x - 1, y + 12);
            }
            if (sub == i_markedSubPalette) {
                outline(p_graphics, QColor(255, 200, 0), x - 1, y - 1, x + 12, y + 12);
                outline(p_graphics, QColor(0, 0, 0), x, y, x + 11, y + 11);
            }
        }
        if (i_palette)
            i_palette->set_redraw_needed(i, false);
    }
    p_graphics.restore();
    i_redrawNeeded = false;
}

void palettepanelinterface::setSubPalettes(int p_count, int p_size)
{
    // A size of zero or less turns the marks off and keeps a size of 16, so paint never divides by
    // zero. Any earlier mark is dropped.
    i_subPaletteCount = p_size > 0 ? p_count : 0;
    i_subPaletteSize = p_size > 0 ? p_size : 16;
    i_markedSubPalette = -1;
}

void palettepanelinterface::setMarkedSubPalette(int p_subPalette)
{
    i_markedSubPalette = p_subPalette;
}

int palettepanelinterface::hit_test(int p_x, int p_y)
{
    // Integer division truncates toward zero; positions left of or above the grid clamp to 0.
    const int column = std::clamp((p_x - 3) / PITCH, 0, 15);
    const int row = std::clamp((p_y - 3) / PITCH, 0, 15);
    // Unlike cell_at, this never gives -1; positions past the grid clamp to column or row 15.
    return column + 16 * row;
}

int palettepanelinterface::cell_at(int p_x, int p_y)
{
    // The grid spans pixels 4 to 242 both ways.
    if (p_x < 4 || p_y < 4 || p_x > 242 || p_y > 242)
        return -1;
    return hit_test(p_x, p_y);
}

void palettepanelinterface::mouse_down(const mouseevent& e)
{
    // The palette's flags are cleared directly, leaving start and length as they were; the first
    // move or release then selects from the new anchor.
    if (!i_palette || !e.left_only())
        return;
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        if (i_palette->is_selected(i)) {
            i_palette->set_selected(i, false);
            i_palette->set_redraw_needed(i, true);
        }
    }
    i_selectIndexStart = hit_test(e.i_x, e.i_y);
    // -1 matches no cell, so the first update_selection always counts as a change.
    i_selectLastIndexEnd = -1;
    i_mouseSelecting = true;
}

// The anchor and the current cell are put in order. For example, an anchor of 10 with the pointer
// at 3 gives a start of 3 and a length of 8.
void palettepanelinterface::update_selection(int p_current)
{
    int a = i_selectIndexStart;
    int b = p_current;
    if (a > b)
        std::swap(a, b);
    i_selectedStart = a;
    i_selectedLength = b - a + 1;
    reselect();
    if (p_current != i_selectLastIndexEnd) {
        i_redrawNeeded = true;
        i_selectLastIndexEnd = p_current;
    }
}

void palettepanelinterface::mouse_move(const mouseevent& e)
{
    // Adding a second button makes left_only false, so moves are ignored, but i_mouseSelecting
    // stays set.
    if (!i_mouseSelecting || !i_palette || !e.left_only())
        return;
    update_selection(hit_test(e.i_x, e.i_y));
}

void palettepanelinterface::mouse_up(const mouseevent& e)
{
    // A release carries the released button, so letting go of the left button passes left_only and
    // ends the drag at that cell.
    if (!i_mouseSelecting || !i_palette || !e.left_only())
        return;
    i_mouseSelecting = false;
    update_selection(hit_test(e.i_x, e.i_y));
}

}  // namespace vendrix_win
