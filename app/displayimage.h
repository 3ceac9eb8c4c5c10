#pragma once
// Drawable copies of core bitmaps for the image views.
#include <QImage>

#include "bitmap.h"
#include "palette.h"

namespace vendrix_win {

// A copy of p_bitmap's pixels at its width and height, or a null image when it is not created.
// Indexed bitmaps give an indexed image whose color table (2, 16 or 256 entries) comes from the
// bitmap's own RGBQUAD table; deeper bitmaps give a 32-bit RGB image with the colors that
// bitmap::color_at reads, with an alpha channel when the bitmap has one: pixels whose alpha is
// below 128 are fully transparent, the others opaque.
QImage make_display_image(const vendrix::bitmap& p_bitmap);

// Sets the 256-entry color table of an 8-bit indexed image from p_palette, without touching its
// pixels. Entry p_transparentEntry (when 0..255) is transparent.
void set_color_table(QImage& p_image, const vendrix::palette& p_palette, int p_transparentEntry = -1);

// Dims the colors of an 8-bit indexed image's color table for the entries of p_palette that are
// not selected: three quarters of the way to a middle grey, so that only the selected entries'
// pixels show in their own colors. Transparency stays.
void dim_unselected_entries(QImage& p_image, const vendrix::palette& p_palette);
// A color dimmed the way dim_unselected_entries dims it.
QRgb dimmed(QRgb p_color);

}  // namespace vendrix_win
