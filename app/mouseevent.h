#pragma once
// A mouse event as the window code sees it: the button state and the position in the control's
// client pixels (inside its border).
#include <Qt>

class QMouseEvent;

namespace vendrix_win {

struct mouseevent {
    // Press: every button held once the press happened. Move: the buttons held.
    // Release: the button that was released.
    Qt::MouseButtons i_buttons;
    int i_x;
    int i_y;
    // The keys held with the event (Ctrl for moving a palette entry).
    Qt::KeyboardModifiers i_modifiers = Qt::NoModifier;

    bool left_only() const { return i_buttons == Qt::MouseButtons(Qt::LeftButton); }
};

}  // namespace vendrix_win
