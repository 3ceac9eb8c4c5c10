// The process-wide state of the desktop application.
#include "globals.h"

namespace vendrix_win {

vendrix::bitmap g_sourceBitmap;
vendrix::tilesetbitmap g_finalBitmap;
vendrix::palette g_leftPalette;
vendrix::palette g_rightPalette;

}  // namespace vendrix_win
