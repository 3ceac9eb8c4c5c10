#pragma once
// The process-wide state of the desktop application. It lives from program start to exit;
// everything but the reduction worker touches it on the user-interface thread only.
#include "bitmap.h"
#include "palette.h"
#include "tilesetbitmap.h"

namespace vendrix_win {

// The source image; replaced by each load.
extern vendrix::bitmap g_sourceBitmap;
// The final 8-bit image made by the reduction; its i_palette is the working palette.
extern vendrix::tilesetbitmap g_finalBitmap;
// The palette merger's external (left) and internal (right) palettes.
extern vendrix::palette g_leftPalette;
extern vendrix::palette g_rightPalette;

}  // namespace vendrix_win
