#pragma once
// The program's icon, embedded as the resource "vendrix.ico" (48, 32 and 16 pixel images).
#include <QIcon>
#include <QImage>

namespace vendrix_win {

// Every image of the embedded icon.
QIcon application_icon();
// The embedded icon's image whose size is closest to p_size x p_size.
QImage application_icon_image(int p_size);

}  // namespace vendrix_win
