// The main window's undo and redo: states of the working palette and the final image.
#include <QAction>
#include <QRadioButton>
#include <cstring>
#include <new>

#include "bitmappanel.h"
#include "form1.h"
#include "globals.h"
#include "panelwidget.h"

namespace vendrix_win {

namespace {

bool same_colors_and_marks(const vendrix::palette& p_a, const vendrix::palette& p_b)
{
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        if (!(p_a.i_colors[i] == p_b.i_colors[i]) || p_a.is_unusable(i) != p_b.is_unusable(i) ||
            p_a.is_fixed(i) != p_b.is_fixed(i))
            return false;
    }
    return true;
}

// True when p_kept holds the pixels of p_final (or both are none).
bool same_pixels(const vendrix::bitmap* p_kept, const vendrix::bitmap& p_final)
{
    if (p_kept == nullptr || !p_kept->is_created())
        return !p_final.is_created();
    if (!p_final.is_created() || p_kept->width() != p_final.width() || p_kept->height() != p_final.height() ||
        p_kept->bits_per_pixel() != p_final.bits_per_pixel() ||
        p_kept->transparent_index() != p_final.transparent_index())
        return false;
    const std::size_t bytes = std::size_t(p_final.stride()) * std::size_t(p_final.height());
    return std::memcmp(p_kept->pixel_bytes(), p_final.pixel_bytes(), bytes) == 0;
}

}  // namespace

std::optional<undohistory::state> Form1::current_state()
{
    if (g_finalBitmap.is_created() && !i_finalSnapshot) {
        // A final image larger than the whole history could never be kept in it.
        if (image_bytes(g_finalBitmap) > i_history.max_bytes())
            return std::nullopt;
        try {
            auto copy = std::make_shared<vendrix::bitmap>();
            copy->create_copy(g_finalBitmap);
            i_finalSnapshot = std::move(copy);
        } catch (const vendrix::bitmap::error&) {
            return std::nullopt;
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    return undohistory::state{std::make_shared<const vendrix::palette>(working_palette()),
                              g_finalBitmap.is_created() ? i_finalSnapshot : nullptr, i_contentVersion};
}

void Form1::record_if_changed(std::optional<undohistory::state> p_before, const QString& p_change)
{
    if (!p_before) {
        // The state before this change could not be kept: the history would skip it.
        i_history.clear();
        update_actions();
        return;
    }
    const bool finalSame = g_finalBitmap.is_created() && i_finalSnapshot
                               ? i_finalSnapshot == p_before->i_final
                               : same_pixels(p_before->i_final.get(), g_finalBitmap);
    if (finalSame && !i_finalSnapshot && g_finalBitmap.is_created())
        i_finalSnapshot = p_before->i_final;  // the same pixels: share the copy
    if (finalSame && same_colors_and_marks(*p_before->i_palette, working_palette()))
        return;
    i_history.record(std::move(*p_before), p_change);
    update_actions();
}

void Form1::restore_state(const undohistory::state& p_state)
{
    const bool finalChanged = p_state.i_final != (g_finalBitmap.is_created() ? i_finalSnapshot : nullptr);
    if (finalChanged) {
        try {
            if (p_state.i_final)
                static_cast<vendrix::bitmap&>(g_finalBitmap) = *p_state.i_final;
            else if (g_finalBitmap.is_created())
                g_finalBitmap.destroy();
        } catch (const vendrix::bitmap::error& err) {
            // The final image is gone; what the history holds no longer leads back to this state.
            i_history.clear();
            i_finalSnapshot.reset();
            show_error_box(this, QStringLiteral("There was a problem restoring the final image.\n"),
                           err.i_simpleMessage, err.i_debugMessage, QStringLiteral("Undo Error"));
        }
    }
    i_finalSnapshot = g_finalBitmap.is_created() ? p_state.i_final : nullptr;
    working_palette() = *p_state.i_palette;  // the colors
    vendrix::copy_marks(*p_state.i_palette, working_palette());
    i_contentVersion = p_state.i_contentVersion;
    show_restored_state(finalChanged);
}

void Form1::show_restored_state(bool p_finalChanged)
{
    if (p_finalChanged)
        make_final_view();
    else
        update_right_bitmap_palette();
    // The selection stays; the mark buttons show the marks of the selected entries again.
    selection_changed(false);
    i_palettePanel->invalidate();
    refresh_color_box();
    update_actions();
}

void Form1::undo()
{
    if (!i_history.can_undo())
        return;
    std::optional<undohistory::state> current = current_state();
    const undohistory::state target = i_history.undo_target();
    restore_state(target);
    if (i_history.can_undo())
        i_history.undone(std::move(current));
    update_actions();
}

void Form1::redo()
{
    if (!i_history.can_redo())
        return;
    std::optional<undohistory::state> current = current_state();
    const undohistory::state target = i_history.redo_target();
    restore_state(target);
    if (i_history.can_redo())
        i_history.redone(std::move(current));
    update_actions();
}

}  // namespace vendrix_win
