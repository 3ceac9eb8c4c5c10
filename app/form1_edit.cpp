// The main window's one path for changes to the working palette, its marks and the final image.
#include <QRadioButton>
#include <QSpinBox>

#include "form1.h"
#include "globals.h"
#include "panelwidget.h"

namespace vendrix_win {

// Runs p_apply and records the state from before it as one undo step named p_change, unless
// nothing changed, then repaints and refreshes the views that p_kind affects.
void Form1::edit(const QString& p_change, edit_kind p_kind, const std::function<void()>& p_apply)
{
    // While the worker owns the working palette, nothing writes it.
    if (i_reductionRunning)
        return;
    const vendrix::palette shownBefore(working_palette());
    // Can be empty when the final image could not be copied; record_if_changed then clears the
    // history instead of recording.
    std::optional<undohistory::state> before = current_state();
    p_apply();
    // Pixel edits drop the shared snapshot, so the next current_state copies the new pixels
    // instead of reusing the copy from before.
    if (p_kind == edit_pixels)
        i_finalSnapshot.reset();
    record_if_changed(std::move(before), p_change);

    // Only the cells whose color or mark changed repaint.
    vendrix::palette& now = working_palette();
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        // Only open and fixed are compared, so any change of mark among the three differs in at
        // least one of them.
        if (!(now.i_colors[i] == shownBefore.i_colors[i]) || now.is_open(i) != shownBefore.is_open(i) ||
            now.is_fixed(i) != shownBefore.is_fixed(i))
            now.set_redraw_needed(i, true);
    }
    i_palettePanelInterface.minimal_invalidate(*i_palettePanel);
    i_palettePanelInterface.recount_selection();
    // A marks edit changes neither colors nor pixels, so the right view and the color box stay as
    // they are.
    if (p_kind == edit_marks) {
        update_actions();
        return;
    }
    if (p_kind == edit_pixels)
        make_final_view();
    else
        update_right_bitmap_palette();
    refresh_color_box();
    final_image_edited();
}

void Form1::move_entries(const vendrix::entry_moves& p_moves, const QString& p_change)
{
    if (vendrix::moves_nothing(p_moves))
        return;
    // p_moves is captured by reference, which holds because edit calls p_apply before it returns.
    edit(p_change, edit_pixels, [&p_moves] { vendrix::move_entries(g_finalBitmap, p_moves); });
}

int Form1::pinned_entry() const
{
    return g_finalBitmap.is_created() ? g_finalBitmap.transparent_index() : -1;
}

void Form1::selection_changed(bool p_followEnd)
{
    i_palettePanelInterface.recount_selection();
    // Each button is checked only when every selected entry has that mark, so a mixed selection
    // leaves all three unchecked.
    i_markOpenRadio->setChecked(i_palettePanelInterface.selectedAllOpen());
    i_markFixedRadio->setChecked(i_palettePanelInterface.selectedAllFixed());
    i_markUnusableRadio->setChecked(i_palettePanelInterface.selectedAllUnusable());
    i_palettePanelInterface.minimal_invalidate(*i_palettePanel);
    if (p_followEnd && i_palettePanelInterface.lastIndexSelected() != i_colorIndexNumber->value())
        i_colorIndexNumber->setValue(i_palettePanelInterface.lastIndexSelected());
    if (i_menuOptionsHighlightSelected->isChecked())
        update_right_bitmap_palette();
}

}  // namespace vendrix_win
