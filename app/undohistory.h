#pragma once
// The window's undo and redo history: states of the working palette (colors and marks) and of the
// final image, each with the change that left it. Bounded in steps and in bytes; the oldest steps
// go first. States that hold the same final image share one copy of it.
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "bitmap.h"
#include "palette.h"

namespace vendrix_win {

class undohistory {
public:
    struct state {
        // Colors and marks. Held by pointer: a palette's assignment copies the colors only.
        std::shared_ptr<const vendrix::palette> i_palette;
        // The final image, or null when there is none.
        std::shared_ptr<const vendrix::bitmap> i_final;
        // States with the same number hold the same saved content: the final image and its
        // colors. Marks leave it as it was.
        std::uint64_t i_contentVersion = 0;
    };

    static constexpr int MAX_STEPS = 100;
    static constexpr std::uint64_t MAX_BYTES = std::uint64_t(512) << 20;

    explicit undohistory(int p_maxSteps = MAX_STEPS, std::uint64_t p_maxBytes = MAX_BYTES);

    // Records the state before a change named p_change ("Color Change"); forgets what could be
    // redone.
    void record(state p_before, const QString& p_change);

    bool can_undo() const { return !i_undo.empty(); }
    bool can_redo() const { return !i_redo.empty(); }
    // The change that undo or redo would take back or make again; empty when none.
    QString undo_change() const;
    QString redo_change() const;
    // The state that undo or redo would go back to. Only when can_undo() / can_redo().
    const state& undo_target() const { return i_undo.back().i_state; }
    const state& redo_target() const { return i_redo.back().i_state; }
    // After the window has put undo_target() in place: p_current, the state it left, becomes the
    // one that redo goes back to (without it nothing can be redone). redone() is the mirror image.
    void undone(std::optional<state> p_current);
    void redone(std::optional<state> p_current);
    void clear();

    int undo_steps() const { return int(i_undo.size()); }
    int redo_steps() const { return int(i_redo.size()); }
    // Bytes held: each state's palette, and each final image once however many states share it.
    std::uint64_t held_bytes() const;
    std::uint64_t max_bytes() const { return i_maxBytes; }

private:
    struct step {
        state i_state;
        QString i_change;
    };
    // Drops the oldest undo steps (then the last redo steps) until both bounds hold.
    void trim();

    int i_maxSteps;
    std::uint64_t i_maxBytes;
    std::deque<step> i_undo;  // oldest first
    std::deque<step> i_redo;  // the next redo last
};

// The bytes a final image takes in the history.
std::uint64_t image_bytes(const vendrix::bitmap& p_image);

}  // namespace vendrix_win
