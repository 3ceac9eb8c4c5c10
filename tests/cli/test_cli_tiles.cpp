// vendrix-reduce with --tile-palettes, --palette-size, --tile-size, --color-depth and --strict:
// what the options take and refuse, and whole runs: strict refusals that name the tiles and write
// nothing, the tile listing of --verbose, and sub-palettes shared by the images of -o DIR.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bitmap.h"
#include "cli_process.h"
#include "options.h"
#include "test_support.h"
#include "usage_error.h"

using vendrix_cli_test::run;
using vendrix_cli_test::run_result;

namespace {

// Parses p_arguments and returns the usage_error message it raises, or "(accepted)" when parsing
// succeeds; any other exception escapes and fails the calling test.
std::string mistake_of(const std::vector<std::string>& p_arguments)
{
    try {
        vendrix_cli::parse_arguments(p_arguments);
    } catch (const vendrix_cli::usage_error& mistake) {
        return mistake.what();
    }
    return "(accepted)";
}

// A 24-bit image; the pixel at x, y (from the top left) is p_color(x, y).
void write_image(const std::string& p_path, int p_width, int p_height,
                 const std::function<vendrix::color(int, int)>& p_color)
{
    vendrix::bitmap image;
    image.create(p_width, p_height, 24);
    for (int y = 0; y < p_height; ++y) {
        // The bitmap stores rows bottom-up, so picture row y lives at stored row p_height - 1 - y:
        // with height 8, row 0 is stored row 7. Rows start at multiples of stride(), which may be
        // wider than 3 * p_width, and each pixel is written blue, green, red.
        std::uint8_t* out = image.pixel_bytes() + static_cast<std::size_t>(p_height - 1 - y) * image.stride();
        for (int x = 0; x < p_width; ++x, out += 3) {
            const vendrix::color value = p_color(x, y);
            out[0] = value.i_blue;
            out[1] = value.i_green;
            out[2] = value.i_red;
        }
    }
    image.save(p_path, vendrix::bitmap::png_file);
}

// Tile t of a row of 8x8 tiles draws p_colors[t] distinct grey shades of its own.
void write_tiles(const std::string& p_path, const std::vector<int>& p_colors)
{
    write_image(p_path, 8 * static_cast<int>(p_colors.size()), 8, [&](int x, int y) {
        // Each tile's shades start at tile * 16, so tiles never share a shade while every count is
        // at most 16. The 64 pixels of a tile cycle through its p_colors[tile] shades, so each
        // shade appears. For example, with count 3, x = 17 and y = 0 lie in tile 2, giving 32 + 1
        // % 3 = 33.
        const int tile = x / 8;
        const auto shade =
            static_cast<std::uint8_t>(tile * 16 + (x % 8 + 8 * y) % p_colors[static_cast<std::size_t>(tile)]);
        return vendrix::color(shade, shade, shade);
    });
}

}  // namespace

TEST(tile_options, values_and_mistakes)
{
    const vendrix_cli::reduce_options given =
        vendrix_cli::parse_arguments({"--tile-palettes", "4", "--palette-size=8", "--tile-size", "16x8",
                                      "--color-depth", "12", "--strict", "a", "b.png"});
    const vendrix::hardware_options& options = given.i_hardware.i_options;
    EXPECT_EQ(options.i_tilePalettes, 4);
    EXPECT_EQ(options.i_paletteSize, 8);
    EXPECT_EQ(options.i_tileWidth, 16);
    EXPECT_EQ(options.i_tileHeight, 8);
    // --color-depth 12 means 12 bits over three channels, which is 4 bits per channel.
    EXPECT_EQ(options.i_bitsPerChannel, 4);
    EXPECT_TRUE(options.i_strict);
    const vendrix::hardware_options defaults =
        vendrix_cli::parse_arguments({"--tile-palettes=16", "a", "b.png"}).i_hardware.i_options;
    // Given only --tile-palettes, the palette size defaults to 16 and the tile to 8x8, and the
    // depth stays 0.
    EXPECT_EQ(defaults.i_paletteSize, 16);
    EXPECT_EQ(defaults.i_tileWidth, 8);
    EXPECT_EQ(defaults.i_tileHeight, 8);
    EXPECT_EQ(defaults.i_bitsPerChannel, 0);

    // Each pair holds the arguments and the exact message expected. The size check is 8 * 64 = 512
    // entries against 256. The transparent entry must fall inside one sub-palette, so it must be
    // 0-3 for a size of 4.
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{"--tile-palettes", "0", "a", "b.png"}, "--tile-palettes: '0' is not a number of sub-palettes 1-16"},
        {{"--tile-palettes", "17", "a", "b.png"}, "--tile-palettes: '17' is not a number of sub-palettes 1-16"},
        {{"--tile-palettes=x", "a", "b.png"}, "--tile-palettes: 'x' is not a number of sub-palettes 1-16"},
        {{"--tile-palettes", "8", "--palette-size", "64", "a", "b.png"},
         "--tile-palettes 8 of --palette-size 64 need 512 entries; the palette has 256"},
        {{"--palette-size", "8", "a", "b.png"}, "--palette-size needs --tile-palettes N"},
        {{"--tile-size", "8x8", "a", "b.png"}, "--tile-size needs --tile-palettes N"},
        {{"--tile-palettes=2", "--tile-size", "8", "a", "b.png"},
         "--tile-size: '8' is not a size WxH of 1-1024 pixels each, e.g. 8x8"},
        {{"--tile-palettes=2", "--tile-size", "0x8", "a", "b.png"},
         "--tile-size: '0x8' is not a size WxH of 1-1024 pixels each, e.g. 8x8"},
        {{"--color-depth", "16", "a", "b.png"}, "--color-depth: '16' is not one of 15, 12, 9 or 6"},
        {{"--strict=yes", "a", "b.png"}, "--strict takes no value"},
        {{"--tile-palettes=2", "--palette-size=4", "--transparent", "4", "a", "b.png"},
         "--transparent 4: with --tile-palettes it is the local entry of every sub-palette, 0-3"},
        {{"a", "b.png", "--tile-palettes"}, "--tile-palettes needs a number of sub-palettes 1-16"},
    };
    for (const auto& [arguments, expected] : mistakes)
        EXPECT_EQ(mistake_of(arguments), expected);
}

TEST(vendrix_reduce_tiles, usage_errors_and_strict_refusals_write_nothing)
{
    vendrix_test::scratch_dir scratch;
    write_tiles(scratch.file("row.png"), {3, 3, 3});
    // At 12 pixels wide, the image is not a whole number of 8-pixel tiles. It is refused with exit
    // code 2, the usage code, and not with the strict refusal code 1.
    write_image(scratch.file("odd.png"), 12, 8, [](int x, int) { return vendrix::color(x, 0, 0); });
    const std::string out = scratch.file("out.png");
    struct refused {
        std::vector<std::string> i_arguments;
        int i_exit;
        std::string i_says;
    };
    // row.png holds tiles at x 0, 8 and 16 with three shades each. A single sub-palette of four
    // colors takes one tile and leaves two. Size 2 is below 3, so every tile fails even alone.
    // Without tile palettes, the first pixel with a nonzero shade is at 1,0 with shade 1.
    const std::vector<refused> cases = {
        {{"--tile-palettes", "2", scratch.file("odd.png"), out},
         2,
         "odd.png: the image is 12 x 8 pixels, not a whole number of 8 x 8 tiles"},
        {{"--tile-palettes", "1", "--palette-size", "4", "--strict", scratch.file("row.png"), out},
         1,
         "2 tiles do not fit into 1 sub-palettes of 4 colors: 8,0 (3 colors) 16,0 (3 colors)"},
        {{"--tile-palettes", "2", "--palette-size", "2", "--strict", scratch.file("row.png"), out},
         1,
         "3 tiles do not fit into 2 sub-palettes of 2 colors even alone: 0,0 (3 colors) 8,0 (3 colors) 16,0 (3 "
         "colors)"},
        {{"--strict", "--fixed", "0-255", scratch.file("row.png"), out},
         1,
         "colors that no usable entry holds exactly: #010101 at 1,0"},
    };
    for (const refused& item : cases) {
        const run_result result = run(item.i_arguments);
        EXPECT_EQ(result.exitCode, item.i_exit) << result.err;
        EXPECT_NE(result.err.find(item.i_says), std::string::npos) << result.err;
        // The same out path is reused for every case, so a write by any case also fails this check
        // for later cases.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // With room, strict is lossless.
    const run_result fits =
        run({"--tile-palettes", "3", "--palette-size", "4", "--strict", "--stats", scratch.file("row.png"), out});
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
    EXPECT_NE(fits.out.find("PSNR: inf dB"), std::string::npos) << fits.out;
}

TEST(vendrix_reduce_tiles, verbose_lists_each_tile_and_images_share_the_sub_palettes)
{
    vendrix_test::scratch_dir scratch;
    // a.png has shades 0-3 and 16-19. b.png has shades 0-1, 16-19 and 32-34.
    write_tiles(scratch.file("a.png"), {4, 4});
    write_tiles(scratch.file("b.png"), {2, 4, 3});
    const run_result single = run({"--tile-palettes", "2", "--palette-size", "4", "--verbose", "--quiet",
                                   scratch.file("a.png"), scratch.file("out.png")});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    // Tiles are named by the pixel x,y of their top-left corner.
    EXPECT_NE(single.err.find("tile 0,0: sub-palette 0\n"), std::string::npos) << single.err;
    EXPECT_NE(single.err.find("tile 8,0: sub-palette 1\n"), std::string::npos) << single.err;
    EXPECT_NE(single.err.find("2 tiles packed exactly into 2 of 2 sub-palettes."), std::string::npos);

    std::filesystem::create_directory(scratch.file("dir"));
    // Together the two images have five tiles for four sub-palettes. The expectation names the
    // tile at 16,0 of b.png, the second input, as image 2.
    const run_result shared = run({"--tile-palettes", "4", "--palette-size", "4", "--verbose", "--quiet", "--stats",
                                   "-o", scratch.file("dir"), scratch.file("a.png"), scratch.file("b.png")});
    ASSERT_EQ(shared.exitCode, 0) << shared.err;
    EXPECT_NE(shared.err.find("tile image 2 16,0: sub-palette"), std::string::npos) << shared.err;
    vendrix::bitmap a;
    vendrix::bitmap b;
    a.create_load(scratch.file("dir/a.png"));
    b.create_load(scratch.file("dir/b.png"));
    // Tile 8,0 of a.png and of b.png have the same four shades: one sub-palette serves both.
    EXPECT_EQ(a.index_at(8, 0) / 4, b.index_at(8, 0) / 4);
    // The full 256-entry palette, at 4 bytes per entry, must be identical in both output files.
    EXPECT_EQ(std::memcmp(a.rgbquad_palette(), b.rgbquad_palette(), 256 * 4), 0);
}
