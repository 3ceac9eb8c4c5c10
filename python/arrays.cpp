// Conversions between numpy arrays and the core's bitmaps and palettes.
#include "arrays.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "windows_types.h"

namespace py = pybind11;

namespace vendrix_py {

namespace {

using byte_array = py::array_t<std::uint8_t>;

// p_object as a uint8 array, or TypeError naming p_what.
byte_array byte_array_of(const py::handle& p_object, const char* p_what)
{
    // The check accepts only a numpy array whose dtype is uint8, so a list or an array of another
    // dtype is refused here rather than converted, and the loops that use the result can read its
    // buffer as raw bytes.
    if (!py::isinstance<byte_array>(p_object))
        throw py::type_error(std::string(p_what) + " must be a numpy array of uint8");
    // Borrowing adds a reference to the caller's array without copying it, so the array keeps its
    // own strides, which the readers below must follow.
    return py::reinterpret_borrow<byte_array>(p_object);
}

}  // namespace

std::shared_ptr<const vendrix::bitmap> bitmap_of_array(const py::handle& p_pixels)
{
    const byte_array pixels = byte_array_of(p_pixels, "an image array");
    // Only a three-dimensional array with 3 or 4 samples per pixel gets past this point, so the
    // channel count picks 24 or 32 bits with nothing else possible.
    if (pixels.ndim() != 3 || (pixels.shape(2) != 3 && pixels.shape(2) != 4))
        throw py::value_error("an image array must have the shape (height, width, 3) or (height, width, 4)");
    const py::ssize_t height = pixels.shape(0);
    const py::ssize_t width = pixels.shape(1);
    const py::ssize_t channels = pixels.shape(2);
    if (height == 0 || width == 0)
        throw py::value_error("the image has no pixels");
    // The limits of every bitmap, checked before anything is allocated.
    const int bits = channels == 4 ? 32 : 24;
    // The product is taken in 64 bits so that two large dimensions cannot overflow before the
    // comparison: 100000 x 100000 is 10^10 pixels, well past what an int holds.
    const auto pixelCount = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Both limits are checked before create, so an oversized array fails with ValueError and no
    // allocation is attempted; the row length comes from stride_for at the depth that create is
    // given next.
    if (pixelCount > vendrix::MAX_PIXEL_COUNT ||
        vendrix::bitmap::stride_for(width, bits) * static_cast<std::uint64_t>(height) > vendrix::MAX_PIXEL_ARRAY_BYTES)
        throw py::value_error("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels is larger than a bitmap may be");

    auto image = std::make_shared<vendrix::bitmap>();
    image->create(static_cast<int>(width), static_cast<int>(height), bits);
    // Only a four-channel array marks the bitmap as having alpha; three channels give 24 bits with
    // no alpha byte.
    image->set_has_alpha(channels == 4);
    // Any strides, negative ones too: each sample is found from the array's first one.
    const auto* const first = static_cast<const std::uint8_t*>(pixels.data());
    // Strides are in bytes and may be negative, as for a flipped view, or zero, as for a broadcast
    // one; the pointer arithmetic from the first sample follows them as they are.
    const py::ssize_t rowStep = pixels.strides(0);
    const py::ssize_t pixelStep = pixels.strides(1);
    const py::ssize_t sampleStep = pixels.strides(2);
    const std::size_t stride = static_cast<std::size_t>(image->stride());
    for (py::ssize_t y = 0; y < height; ++y) {
        // Memory row 0 is the bottom image row.
        std::uint8_t* out = image->pixel_bytes() + static_cast<std::size_t>(height - 1 - y) * stride;
        // Array row y is written to memory row height - 1 - y: with a height of 3, array row 0
        // lands in memory row 2.
        const std::uint8_t* in = first + y * rowStep;
        // Each pixel is written blue, green, red, with alpha last when present: an array pixel
        // (10, 20, 30) is stored as the bytes 30, 20, 10.
        for (py::ssize_t x = 0; x < width; ++x, in += pixelStep) {
            *out++ = in[2 * sampleStep];
            *out++ = in[sampleStep];
            *out++ = in[0];
            if (channels == 4)
                *out++ = in[3 * sampleStep];
        }
    }
    return image;
}

py::array_t<std::uint8_t> indices_of_bitmap(const vendrix::bitmap& p_bitmap)
{
    const py::ssize_t height = p_bitmap.height();
    const py::ssize_t width = p_bitmap.width();
    // A new C-contiguous (H, W) array, so each row is written straight after the previous one and
    // out advances by width.
    byte_array indices({height, width});
    std::uint8_t* out = indices.mutable_data();
    const std::size_t stride = static_cast<std::size_t>(p_bitmap.stride());
    for (py::ssize_t y = 0; y < height; ++y, out += width) {
        // The rows are flipped back, so array row 0 holds the bitmap's top image row, kept in the
        // last memory row.
        const std::uint8_t* in = p_bitmap.pixel_bytes() + static_cast<std::size_t>(height - 1 - y) * stride;
        // One byte is copied per pixel, which is what an 8-bit bitmap holds.
        std::copy(in, in + width, out);
    }
    return indices;
}

py::array_t<std::uint8_t> colors_of_bitmap(const vendrix::bitmap& p_bitmap)
{
    byte_array colors({py::ssize_t(vendrix::palette::NUM_ENTRIES), py::ssize_t(3)});
    std::uint8_t* out = colors.mutable_data();
    // The table holds its entries as RGBQUAD records; reading them by field name yields red,
    // green, blue in that order.
    const vendrix::RGBQUAD* table = p_bitmap.rgbquad_palette();
    for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry, out += 3) {
        out[0] = table[entry].rgbRed;
        out[1] = table[entry].rgbGreen;
        out[2] = table[entry].rgbBlue;
    }
    return colors;
}

py::array_t<std::uint8_t> colors_of_palette(const vendrix::palette& p_palette)
{
    byte_array colors({py::ssize_t(vendrix::palette::NUM_ENTRIES), py::ssize_t(3)});
    std::uint8_t* out = colors.mutable_data();
    for (const vendrix::color& entry : p_palette.i_colors) {
        *out++ = entry.i_red;
        *out++ = entry.i_green;
        *out++ = entry.i_blue;
    }
    return colors;
}

void set_palette_colors(const py::handle& p_colors, vendrix::palette& p_palette)
{
    const byte_array colors = byte_array_of(p_colors, "a palette");
    // The shape must be exactly (NUM_ENTRIES, 3); at() then reads through the array's strides, so
    // a non-contiguous array works too.
    if (colors.ndim() != 2 || colors.shape(0) != vendrix::palette::NUM_ENTRIES || colors.shape(1) != 3)
        throw py::value_error("a palette array must have the shape (256, 3)");
    for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry)
        p_palette.i_colors[entry] = vendrix::color(colors.at(entry, 0), colors.at(entry, 1), colors.at(entry, 2));
}

}  // namespace vendrix_py
