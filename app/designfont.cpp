// The font the windows were designed for.
#include "designfont.h"

#include <QFont>
#include <QWidget>

namespace vendrix_win {

void use_design_font(QWidget* p_window)
{
    QFont designFont = p_window->font();
    designFont.setPixelSize(11);
    p_window->setFont(designFont);
}

}  // namespace vendrix_win
