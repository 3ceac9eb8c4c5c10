// Helpers for the tests of the C interface.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "capi_test.h"

namespace vendrix_capi_test {

// Uses EXPECT rather than ASSERT so the function can still return a value. When the call fails,
// request stays null and the returned pointer is empty, which callers catch with ASSERT_NE; a
// unique_ptr never calls its deleter on a null pointer.
request_ptr new_request()
{
    vendrix_request* request = nullptr;
    EXPECT_EQ(vendrix_request_new(&request), VENDRIX_OK);
    return request_ptr(request, vendrix_request_free);
}

pixels tileset_pixels(int p_width, int p_height, int p_layout, unsigned p_seed, std::size_t p_padding)
{
    pixels out;
    out.i_width = p_width;
    out.i_height = p_height;
    out.i_layout = p_layout;
    // The layout value is used as the number of bytes per pixel, so for example a width of 10 in
    // RGBA with 2 bytes of padding gives 10 * 4 + 2 = 42 bytes per row.
    out.i_stride = static_cast<std::size_t>(p_width) * static_cast<std::size_t>(p_layout) + p_padding;
    // Filling the whole buffer first leaves the padding at the end of each row as 0xEE, because
    // the loops below write only the first width * layout bytes of a row.
    out.i_bytes.assign(out.i_stride * static_cast<std::size_t>(p_height), 0xEE);
    // The noise state comes from p_seed alone, so the same seed always gives the same picture. It
    // advances once per pixel in row order.
    unsigned noise = p_seed * 2654435761u + 1;
    for (int y = 0; y < p_height; ++y) {
        for (int x = 0; x < p_width; ++x) {
            // Tiles are 8 x 8 and are numbered by tile row * 64 + tile column, then mixed with the
            // seed. Pixel (17, 9) with seed 0 lies in tile row 1, column 2, which gives (64 + 2) *
            // 7 = 462.
            const unsigned tile = static_cast<unsigned>((y / 8) * 64 + x / 8) * 7 + p_seed * 13;
            noise = noise * 1103515245u + 12345u;
            // Taking bits from 16 upward, modulo 9, gives 0..8, and subtracting 4 gives a jitter
            // of -4..4.
            const int jitter = static_cast<int>((noise >> 16) % 9) - 4;
            // The shade grows by 12 per column and 9 per row inside a tile: up to 84 + 63 + 4 =
            // 151, and down to -4 at the tile's corner.
            const int shade = (x % 8) * 12 + (y % 8) * 9 + jitter;
            unsigned char* pixel = out.i_bytes.data() + static_cast<std::size_t>(y) * out.i_stride +
                                   static_cast<std::size_t>(x) * static_cast<std::size_t>(p_layout);
            // Each channel starts from the tile number scaled and taken modulo 160, then the shade
            // is added and the sum clamped to 0..255. For tile 462, 462 * 37 % 160 = 134, and 134
            // + 151 = 285 clamps to 255.
            pixel[0] = static_cast<unsigned char>(std::clamp(static_cast<int>((tile * 37) % 160) + shade, 0, 255));
            pixel[1] = static_cast<unsigned char>(std::clamp(static_cast<int>((tile * 91) % 160) + shade / 2, 0, 255));
            pixel[2] = static_cast<unsigned char>(std::clamp(static_cast<int>((tile * 53) % 160) + shade, 0, 255));
            // Alpha depends on the tile number modulo 5: 0 is fully transparent, 1 and 2 are
            // partly transparent at 100 and 200, and 3 or 4 are opaque.
            if (p_layout == VENDRIX_PIXELS_RGBA)
                pixel[3] = tile % 5 == 0 ? 0 : tile % 5 == 1 ? 100 : tile % 5 == 2 ? 200 : 255;
        }
    }
    return out;
}

void write_image(const pixels& p_pixels, const std::string& p_path, vendrix::bitmap::FileType p_format)
{
    const int channels = p_pixels.i_layout;
    vendrix::bitmap image;
    // The depth is channels * 8, so 24 bits for RGB input and 32 with alpha.
    image.create(p_pixels.i_width, p_pixels.i_height, channels * 8);
    image.set_has_alpha(channels == 4);
    for (int y = 0; y < p_pixels.i_height; ++y) {
        const unsigned char* in = p_pixels.i_bytes.data() + static_cast<std::size_t>(y) * p_pixels.i_stride;
        // Source row y goes to image row height - 1 - y, so the rows are written in reverse order.
        // With a height of 10, row 0 lands in image row 9.
        std::uint8_t* out = image.pixel_bytes() + static_cast<std::size_t>(p_pixels.i_height - 1 - y) * image.stride();
        for (int x = 0; x < p_pixels.i_width; ++x, in += channels, out += channels) {
            // The first and third bytes are swapped, so the caller's RGB order is stored as BGR.
            // Alpha is copied as it is.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4)
                out[3] = in[3];
        }
    }
    image.save(p_path, p_format);
}

// The size is read first because the indices buffer is sized width * height and passed with the
// width as its stride, which packs the rows with no padding.
result_copy copy_result(vendrix_request* p_request, int p_index)
{
    result_copy copy;
    EXPECT_VENDRIX_OK(p_request, vendrix_request_result_size(p_request, p_index, &copy.i_width, &copy.i_height));
    copy.i_indices.resize(static_cast<std::size_t>(copy.i_width) * static_cast<std::size_t>(copy.i_height));
    EXPECT_VENDRIX_OK(p_request, vendrix_request_result_indices(p_request, p_index, copy.i_indices.data(),
                                                                copy.i_indices.size(), copy.i_width));
    copy.i_palette.resize(768);
    // The palette (256 entries of 3 bytes) and the transparent entry take no result index; they
    // are read for the whole request.
    EXPECT_VENDRIX_OK(p_request, vendrix_request_result_palette(p_request, copy.i_palette.data()));
    EXPECT_VENDRIX_OK(p_request, vendrix_request_result_transparent(p_request, &copy.i_transparent));
    return copy;
}

// The count is read first, then each result 0..count-1 is copied in order.
std::vector<result_copy> copy_results(vendrix_request* p_request)
{
    int count = 0;
    EXPECT_VENDRIX_OK(p_request, vendrix_request_result_count(p_request, &count));
    std::vector<result_copy> copies;
    for (int k = 0; k < count; ++k)
        copies.push_back(copy_result(p_request, k));
    return copies;
}

namespace {

// Infinity is printed as "inf"; any other value gets two decimals, so 31.456 becomes "31.46".
std::string decimals(double p_value)
{
    if (std::isinf(p_value))
        return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", p_value);
    return text;
}

}  // namespace

// Each of the four lines starts with p_indent and ends with a newline. Entries used is printed as
// a whole number, and the other three values go through decimals.
std::string stats_text(vendrix_request* p_request, int p_index, const std::string& p_indent)
{
    double psnr = 0, mean = 0, largest = 0;
    int used = 0;
    EXPECT_VENDRIX_OK(p_request, vendrix_request_stats(p_request, p_index, &psnr, &mean, &largest, &used));
    return p_indent + "PSNR: " + decimals(psnr) + " dB\n" + p_indent + "mean color error: " + decimals(mean) + "\n" +
           p_indent + "largest color error: " + decimals(largest) + "\n" + p_indent +
           "entries used: " + std::to_string(used) + "\n";
}

}  // namespace vendrix_capi_test
