#pragma once
// Small images for the reduction tests: 32-bit pictures drawn by a function, their indices after a
// reduction, and one reduction onto a given palette.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "palette.h"
#include "reductionrequest.h"
#include "tilesetbitmap.h"

namespace vendrix_test {

struct rgba {
    std::uint8_t r, g, b, a;
};

// A 32-bit image with alpha whose pixel at p_x of memory row p_row is p_pixel(p_x, p_row).
std::shared_ptr<vendrix::bitmap> make_image(int p_width, int p_height, const std::function<rgba(int, int)>& p_pixel);

// The entry at p_x of memory row p_row of an 8-bit image, and all of them in memory order.
std::uint8_t index_at(const vendrix::bitmap& p_image, int p_x, int p_row);
std::vector<std::uint8_t> indices(const vendrix::bitmap& p_image);

// p_source reduced onto p_palette (colors and marks) with p_options.
vendrix::tilesetbitmap reduce(const vendrix::bitmap& p_source, const vendrix::palette& p_palette,
                              const vendrix::reduction_options& p_options);

}  // namespace vendrix_test
