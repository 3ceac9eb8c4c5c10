// The window's undo and redo history.
#include "undohistory.h"

#include <set>

namespace vendrix_win {

undohistory::undohistory(int p_maxSteps, std::uint64_t p_maxBytes) : i_maxSteps(p_maxSteps), i_maxBytes(p_maxBytes) {}

void undohistory::record(state p_before, const QString& p_change)
{
    // A new change makes the redo steps unreachable, so they are dropped before the step is added.
    i_redo.clear();
    i_undo.push_back(step{std::move(p_before), p_change});
    // If the new step alone exceeds the byte bound, trim drops it too, leaving nothing to undo.
    trim();
}

QString undohistory::undo_change() const
{
    return i_undo.empty() ? QString() : i_undo.back().i_change;
}

QString undohistory::redo_change() const
{
    return i_redo.empty() ? QString() : i_redo.back().i_change;
}

void undohistory::undone(std::optional<state> p_current)
{
    // This needs can_undo(), because back() on an empty deque has no step to read.
    const QString change = i_undo.back().i_change;
    i_undo.pop_back();
    // Without the state that undo left, redo would have nothing to return to, so the whole redo
    // side is dropped.
    if (p_current)
        i_redo.push_back(step{std::move(*p_current), change});
    else
        i_redo.clear();
    trim();
}

void undohistory::redone(std::optional<state> p_current)
{
    const QString change = i_redo.back().i_change;
    i_redo.pop_back();
    if (p_current)
        i_undo.push_back(step{std::move(*p_current), change});
    else
        i_undo.clear();
    trim();
}

void undohistory::clear()
{
    i_undo.clear();
    i_redo.clear();
}

std::uint64_t image_bytes(const vendrix::bitmap& p_image)
{
    if (!p_image.is_created())
        return 0;
    // The size is counted as a bitmap file would be: the pixel rows plus a header and a full
    // 256-entry color table, whatever the image's depth.
    return std::uint64_t(p_image.stride()) * std::uint64_t(p_image.height()) + sizeof(vendrix::RGBQUAD) * 256 +
           sizeof(vendrix::BITMAPINFOHEADER);
}

std::uint64_t undohistory::held_bytes() const
{
    std::uint64_t bytes = 0;
    // Pointers already counted are skipped, so an image shared by several steps on either side is
    // charged once.
    std::set<const vendrix::bitmap*> counted;
    for (const std::deque<step>* steps : {&i_undo, &i_redo}) {
        for (const step& each : *steps) {
            // Every step pays the fixed size of a state and a palette, even when its palette
            // pointer is shared.
            bytes += sizeof(state) + sizeof(vendrix::palette);
            if (each.i_state.i_final && counted.insert(each.i_state.i_final.get()).second)
                bytes += image_bytes(*each.i_state.i_final);
        }
    }
    return bytes;
}

void undohistory::trim()
{
    // Only the undo side is held to the step count.
    while (int(i_undo.size()) > i_maxSteps)
        i_undo.pop_front();
    // held_bytes is recounted after each removal. Undo steps go from the oldest end, and redo
    // steps are dropped only once undo is empty.
    while (!i_undo.empty() && held_bytes() > i_maxBytes)
        i_undo.pop_front();
    while (!i_redo.empty() && held_bytes() > i_maxBytes)
        i_redo.pop_front();
}

}  // namespace vendrix_win
