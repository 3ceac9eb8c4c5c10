// Tile sub-palettes, color depth and strict through the C interface: the bytes vendrix-reduce
// writes with the same options, and the refusals.
#include <string>
#include <vector>

#include "capi_test.h"
#include "cli_process.h"
#include "test_support.h"

using vendrix_capi_test::copy_result;
using vendrix_capi_test::new_request;

// Checks that the C interface, given the same tile sub-palette, transparency, color depth and
// fixed-entry settings as a vendrix-reduce command line, produces the same indices and palette
// that the program writes, and that bad settings are refused. The first test runs the program,
// reloads its BMP output as the expected result, then builds a request call by call and compares
// it pixel by pixel and entry by entry. The second test covers refusals: invalid tile or depth
// values, a source that is not a whole number of tiles, and a strict request whose colors cannot
// fit.
TEST(capi_tiles, tiles_depth_and_transparency_give_what_vendrix_reduce_writes)
{
    vendrix_test::scratch_dir scratch;
    const vendrix_capi_test::pixels in = vendrix_capi_test::tileset_pixels(64, 48, VENDRIX_PIXELS_RGBA, 4);
    vendrix_capi_test::write_image(in, scratch.file("in.png"), vendrix::bitmap::png_file);
    // The command line is the reference: its tile count, palette size, tile size, transparent
    // entry, depth and fixed entry carry the same numbers as the request calls below, so any
    // difference in bytes points at the C interface.
    const vendrix_cli_test::run_result printed = vendrix_cli_test::run(
        {"-q", "--tile-palettes", "5", "--palette-size", "12", "--tile-size", "16x8", "--transparent", "2",
         "--color-depth", "12", "--fixed", "13", scratch.file("in.png"), scratch.file("out.bmp")});
    // printed.err is streamed on failure, so a failed run shows what the program reported instead
    // of only a nonzero code.
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    vendrix::bitmap expected;
    expected.create_load(scratch.file("out.bmp"));

    const auto request = new_request();
    ASSERT_VENDRIX_OK(request.get(), vendrix_request_add_file(request.get(), scratch.file("in.png").c_str()));
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_tiles(request.get(), 5, 12, 16, 8));
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_transparent(request.get(), 2));
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_color_depth(request.get(), 12));
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_marks(request.get(), "13", VENDRIX_MARK_FIXED));
    ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
    const vendrix_capi_test::result_copy result = copy_result(request.get(), 0);
    // The 64 x 48 source is exactly 4 x 6 tiles of 16 x 8. Indices are compared row by row at y *
    // 64 + x, one index per pixel with no row padding.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(result.i_indices[static_cast<std::size_t>(y * 64 + x)], expected.index_at(x, y)) << x << "," << y;
    // All 256 entries are compared, not only the ones in use, with three bytes per entry in red,
    // green, blue order.
    for (int entry = 0; entry < 256; ++entry) {
        const vendrix::RGBQUAD quad = expected.rgbquad_palette()[entry];
        EXPECT_EQ(result.i_palette[static_cast<std::size_t>(3 * entry)], quad.rgbRed);
        EXPECT_EQ(result.i_palette[static_cast<std::size_t>(3 * entry + 1)], quad.rgbGreen);
        EXPECT_EQ(result.i_palette[static_cast<std::size_t>(3 * entry + 2)], quad.rgbBlue);
    }
}

TEST(capi_tiles, refusals)
{
    const auto request = new_request();
    vendrix_request* r = request.get();
    // These tile and depth values are refused by the setter itself, before any source is reduced,
    // and the request stays usable for the calls below.
    EXPECT_EQ(vendrix_request_set_tiles(r, 17, 16, 8, 8), VENDRIX_ERROR_ARGUMENT);
    EXPECT_EQ(vendrix_request_set_tiles(r, 8, 64, 8, 8), VENDRIX_ERROR_ARGUMENT);
    EXPECT_EQ(vendrix_request_set_tiles(r, 2, 16, 0, 8), VENDRIX_ERROR_ARGUMENT);
    EXPECT_EQ(vendrix_request_set_color_depth(r, 16), VENDRIX_ERROR_ARGUMENT);

    // A source that is no whole number of tiles.
    const vendrix_capi_test::pixels odd = vendrix_capi_test::tileset_pixels(20, 16, VENDRIX_PIXELS_RGB, 1);
    ASSERT_VENDRIX_OK(r, vendrix_request_add_pixels(r, "odd", odd.i_bytes.data(), odd.i_width, odd.i_height,
                                                    odd.i_stride, odd.i_layout));
    // The tile setting is accepted here; the mismatch with the 20 x 16 source only shows at
    // reduce, because 20 is not a multiple of 8.
    EXPECT_VENDRIX_OK(r, vendrix_request_set_tiles(r, 2, 16, 8, 8));
    EXPECT_EQ(vendrix_request_reduce(r), VENDRIX_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(vendrix_request_error_message(r)),
              "odd: the image is 20 x 16 pixels, not a whole number of 8 x 8 tiles");

    // Strict: the colors of a many-colored image do not fit into one sub-palette of 4.
    const auto strict = new_request();
    const vendrix_capi_test::pixels many = vendrix_capi_test::tileset_pixels(16, 8, VENDRIX_PIXELS_RGB, 2);
    ASSERT_VENDRIX_OK(strict.get(), vendrix_request_add_pixels(strict.get(), "many", many.i_bytes.data(), 16, 8,
                                                               many.i_stride, many.i_layout));
    EXPECT_VENDRIX_OK(strict.get(), vendrix_request_set_tiles(strict.get(), 1, 4, 8, 8));
    // With strict on, a sub-palette that cannot hold a tile's colors is a failure of the reduction
    // (VENDRIX_ERROR_FAILED) rather than an argument error. Only a fragment naming tile 0,0 is
    // checked, not the whole message.
    EXPECT_VENDRIX_OK(strict.get(), vendrix_request_set_strict(strict.get(), 1));
    EXPECT_EQ(vendrix_request_reduce(strict.get()), VENDRIX_ERROR_FAILED);
    EXPECT_NE(std::string(vendrix_request_error_message(strict.get())).find("even alone: 0,0 ("), std::string::npos)
        << vendrix_request_error_message(strict.get());
}
