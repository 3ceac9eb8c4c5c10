#pragma once
// Draws a 256-entry palette as a 16 x 16 grid of cells on a panel and turns left-button presses
// and drags on the panel into a contiguous selection of entries. The selection and the per-entry
// need for a repaint live in the palette's own flags, so the host can act on selected entries.
#include <QRect>

#include "mouseevent.h"
#include "palette.h"

class QPainter;

namespace vendrix_win {

class panelwidget;

class palettepanelinterface {
public:
    static constexpr int COLOR_RECT_WIDTH = 12;
    static constexpr int COLOR_RECT_HEIGHT = 12;
    static constexpr int COLOR_RECT_SPACING = 3;

    palettepanelinterface() = default;

    vendrix::palette* shownPalette() const { return i_palette; }
    void setShownPalette(vendrix::palette* p_palette) { i_palette = p_palette; }
    bool redrawNeeded() const { return i_redrawNeeded; }
    void setRedrawNeeded(bool p_redrawNeeded) { i_redrawNeeded = p_redrawNeeded; }
    bool selectedAllOpen() const { return i_selectedAllOpen; }
    bool selectedAllFixed() const { return i_selectedAllFixed; }
    bool selectedAllUnusable() const { return i_selectedAllUnusable; }
    int selectedStart() const { return i_selectedStart; }
    void setSelectedStart(int p_selectedStart);
    int selectedLength() const { return i_selectedLength; }
    void setSelectedLength(int p_selectedLength);
    // The entry that transparent pixels become (drawn with a checkered corner), or -1 for none.
    // The host keeps it; the grid reads it from p_entry (none when null).
    int transparentEntry() const { return i_transparentEntry ? *i_transparentEntry : -1; }
    void showTransparentEntryOf(const int* p_entry) { i_transparentEntry = p_entry; }
    // Tile sub-palettes: p_count sub-palettes of p_size entries (p_count 0: none). The grid marks
    // where each begins and crosses out the entries past them.
    void setSubPalettes(int p_count, int p_size);
    // The sub-palette shown highlighted (the one of the tile under the pointer), or -1.
    void setMarkedSubPalette(int p_subPalette);
    int markedSubPalette() const { return i_markedSubPalette; }
    // The entry under the pointer at the last drag update, held to 0..255.
    int lastIndexSelected() const;

    // Makes the palette's selected flags match the selection range; recomputes the "all" flags.
    void reselect();
    // Selects the range from p_anchor to p_end (either order), as a drag from p_anchor to p_end
    // does; lastIndexSelected() becomes p_end. Both held to 0..255.
    void select_range(int p_anchor, int p_end);
    // Selects exactly the entries p_selected marks, which need not be contiguous; the selection's
    // start and length then span them (length 0 when none is selected).
    void select_entries(const bool (&p_selected)[vendrix::palette::NUM_ENTRIES]);
    // Recomputes the "all" flags from the palette's selected flags and marks, after marks changed.
    void recount_selection();
    // The entry where a drag or select_range began (the selection's fixed end), held to 0..255.
    int selectionAnchor() const;
    // Invalidates the bounding box of the entries flagged for redraw.
    void minimal_invalidate(panelwidget& p_panel);
    // Draws the cells that meet p_clipRect (all of them when it is null), in client pixels.
    void paint(QPainter& p_graphics, const QRect* p_clipRect);
    void paint(QPainter& p_graphics) { paint(p_graphics, nullptr); }

    void mouse_down(const mouseevent& e);
    void mouse_move(const mouseevent& e);
    void mouse_up(const mouseevent& e);

    // The entry under client position (p_x, p_y), held to the grid.
    static int hit_test(int p_x, int p_y);
    // The entry whose cell footprint or the spacing after it holds client position (p_x, p_y);
    // -1 outside the grid.
    static int cell_at(int p_x, int p_y);
    // The rectangle that minimal_invalidate would invalidate now; empty when nothing is flagged.
    QRect minimal_rect() const;

private:
    void update_selection(int p_current);

    vendrix::palette* i_palette = nullptr;
    bool i_mouseSelecting = false;
    int i_selectIndexStart = -1;
    int i_selectLastIndexEnd = -1;
    bool i_redrawNeeded = false;
    int i_selectedStart = 0;
    int i_selectedLength = 0;
    bool i_selectedAllOpen = false;
    bool i_selectedAllFixed = false;
    bool i_selectedAllUnusable = false;
    const int* i_transparentEntry = nullptr;
    int i_subPaletteCount = 0;
    int i_subPaletteSize = 16;
    int i_markedSubPalette = -1;
};

}  // namespace vendrix_win
