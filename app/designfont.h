#pragma once
// The font the windows were designed for.
class QWidget;

namespace vendrix_win {

// Gives p_window the 11-pixel dialog font its fixed layout was designed for; larger fonts clip the
// fixed-size captions. Child widgets inherit it; each top-level window needs its own call.
void use_design_font(QWidget* p_window);

}  // namespace vendrix_win
