#pragma once
// Helpers shared by the tests of the C interface: requests that free themselves, generated
// tileset pictures and their files, and what a request's results hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "vendrix/vendrix.h"

// Expects a call on a request to succeed, and shows the request's message when it does not.
#define EXPECT_VENDRIX_OK(p_request, p_call) EXPECT_EQ((p_call), VENDRIX_OK) << vendrix_request_error_message(p_request)
#define ASSERT_VENDRIX_OK(p_request, p_call) ASSERT_EQ((p_call), VENDRIX_OK) << vendrix_request_error_message(p_request)

namespace vendrix_capi_test {

using request_ptr = std::unique_ptr<vendrix_request, decltype(&vendrix_request_free)>;

// A new request; a null one (and a test failure) when it cannot be made.
request_ptr new_request();

// Pixels as a caller of vendrix_request_add_pixels holds them.
struct pixels {
    int i_width = 0;
    int i_height = 0;
    int i_layout = VENDRIX_PIXELS_RGB;
    std::size_t i_stride = 0;
    std::vector<unsigned char> i_bytes;
};

// A picture like a tileset: 8 x 8 tiles, each a gradient of its own color with a little noise,
// so that it has many more than 256 colors. With RGBA some tiles are fully transparent and some
// partly (alpha 100 and 200). Each row is followed by p_padding bytes of 0xEE.
pixels tileset_pixels(int p_width, int p_height, int p_layout, unsigned p_seed, std::size_t p_padding = 0);
// Writes the pixels as an image file through the core's writers: a 24-bit BMP, PCX or PNG for RGB,
// an RGBA PNG for RGBA.
void write_image(const pixels& p_pixels, const std::string& p_path, vendrix::bitmap::FileType p_format);

// What a request holds of one result.
struct result_copy {
    int i_width = 0;
    int i_height = 0;
    int i_transparent = -2;
    std::vector<unsigned char> i_indices;  // rows from the top, no padding
    std::vector<unsigned char> i_palette;  // 768 bytes
    bool operator==(const result_copy&) const = default;
};
result_copy copy_result(vendrix_request* p_request, int p_index);

// Every result of a request that reduced p_count sources.
std::vector<result_copy> copy_results(vendrix_request* p_request);

// The --stats lines vendrix-reduce prints for one comparison, from the request's numbers.
std::string stats_text(vendrix_request* p_request, int p_index, const std::string& p_indent);

}  // namespace vendrix_capi_test
