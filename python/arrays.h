#pragma once
// Conversions between numpy arrays and the core's bitmaps and palettes.
#include <cstdint>
#include <memory>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "bitmap.h"
#include "palette.h"

namespace vendrix_py {

// A bitmap with the pixels of p_pixels, a uint8 array of shape (H, W, 3) or (H, W, 4) with any
// strides: 24 bits per pixel for RGB, 32 bits with alpha for RGBA, rows bottom-up as the core keeps
// them. Raises TypeError for another type of array and ValueError for another shape, an empty
// image or one larger than a bitmap may be; the GIL must be held.
std::shared_ptr<const vendrix::bitmap> bitmap_of_array(const pybind11::handle& p_pixels);

// The indices of an 8-bit bitmap as a uint8 array (H, W), the top row first.
pybind11::array_t<std::uint8_t> indices_of_bitmap(const vendrix::bitmap& p_bitmap);

// The 256 colors of an 8-bit bitmap's color table as a uint8 array (256, 3) of red, green, blue.
pybind11::array_t<std::uint8_t> colors_of_bitmap(const vendrix::bitmap& p_bitmap);

// The 256 colors of a palette as a uint8 array (256, 3).
pybind11::array_t<std::uint8_t> colors_of_palette(const vendrix::palette& p_palette);

// Sets the colors of p_palette from a uint8 array (256, 3); raises TypeError or ValueError for
// any other array. The marks stay.
void set_palette_colors(const pybind11::handle& p_colors, vendrix::palette& p_palette);

}  // namespace vendrix_py
