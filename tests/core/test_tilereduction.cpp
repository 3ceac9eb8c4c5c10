// Tile sub-palettes, color depth and strict reduction: every tile on one sub-palette, exact
// packing of cases with a known least number of sub-palettes, strict refusals naming the tiles,
// the marks and the shared transparent entry, colors on the levels without collapsed entries,
// and the same result on every run.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colordepth.h"
#include "sharedreduction.h"
#include "test_support.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::palette;
using vendrix::reduction_options;
using vendrix::tilesetbitmap;

namespace {

// A pixel with i_clear set is written with alpha 0; any other pixel gets alpha 255.
struct pixel {
    color i_color;
    bool i_clear = false;
};

// A 32-bit image with alpha whose pixel at x, y (from the top left) is p_pixel(x, y).
bitmap make_image(int p_width, int p_height, const std::function<pixel(int, int)>& p_pixel)
{
    // Rows are stored bottom up, so row y from the top goes to buffer row p_height - 1 - y. Each
    // pixel is written as blue, green, red, alpha.
    bitmap image;
    image.create(p_width, p_height, 32);
    image.set_has_alpha(true);
    for (int y = 0; y < p_height; ++y) {
        std::uint8_t* out = image.pixel_bytes() + static_cast<std::size_t>(p_height - 1 - y) * image.stride();
        for (int x = 0; x < p_width; ++x, out += 4) {
            const pixel value = p_pixel(x, y);
            out[0] = value.i_color.i_blue;
            out[1] = value.i_color.i_green;
            out[2] = value.i_color.i_red;
            out[3] = value.i_clear ? 0 : 255;
        }
    }
    return image;
}

// A result whose palette has every entry "Available".
struct open_result : tilesetbitmap {
    // With every entry open, the reduction may place colors anywhere; tests that need fixed or
    // unusable entries mark them after construction.
    open_result()
    {
        for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
            i_palette.set_open(entry);
    }
};

// Square tiles of p_tile pixels, 8 unless given, with p_palettes sub-palettes of p_size entries.
reduction_options tile_options(int p_palettes, int p_size, int p_tile = 8)
{
    reduction_options options;
    options.i_hardware.i_tilePalettes = p_palettes;
    options.i_hardware.i_paletteSize = p_size;
    options.i_hardware.i_tileWidth = p_tile;
    options.i_hardware.i_tileHeight = p_tile;
    return options;
}

// The sub-palette of every tile; fails the test when a tile mixes two.
std::vector<int> tile_palettes(const bitmap& p_result, int p_size, int p_tile)
{
    // A pixel's sub-palette is its index divided by p_size: with sub-palettes of 16, index 37 lies
    // in sub-palette 2. Tiles are visited row by row from the top left, giving one value per tile
    // in that order, and the image sides must be multiples of p_tile.
    std::vector<int> palettes;
    for (int ty = 0; ty < p_result.height(); ty += p_tile)
        for (int tx = 0; tx < p_result.width(); tx += p_tile) {
            const int first = p_result.index_at(tx, ty) / p_size;
            for (int y = ty; y < ty + p_tile; ++y)
                for (int x = tx; x < tx + p_tile; ++x)
                    EXPECT_EQ(p_result.index_at(x, y) / p_size, first) << "tile " << tx << "," << ty;
            palettes.push_back(first);
        }
    return palettes;
}

// True only when every pixel of p_source has the same color at the same place in p_result.
bool lossless(const bitmap& p_source, const bitmap& p_result)
{
    for (int y = 0; y < p_source.height(); ++y)
        for (int x = 0; x < p_source.width(); ++x)
            if (!(p_source.color_at(x, y) == p_result.color_at(x, y)))
                return false;
    return true;
}

// A tileset of p_tiles x p_tiles 8x8 tiles: tile t draws 6 to 15 colors of base palette
// t % p_bases, in an order chosen so that taking the tiles one by one puts tiles of different
// bases together. Neighbouring bases share 4 colors; all bases together have 12 * p_bases + 4
// colors, so that fewer than p_bases sub-palettes of 16 cannot hold them.
bitmap base_palette_tileset(int p_bases, int p_tiles, unsigned p_seed)
{
    // Color number 12b + k, for k from 0 to 15, makes base b's numbers 12b + 12 to 12b + 15 equal
    // to base b + 1's first four. Green is 255 - 2 * number, which stays between 57 and 255 for
    // the 8 bases used here. Distinct numbers thus give distinct colors even where red wraps past
    // 255.
    std::vector<std::vector<color>> bases(static_cast<std::size_t>(p_bases));
    for (int b = 0; b < p_bases; ++b)
        for (int k = 0; k < 16; ++k) {
            const int number = 12 * b + k;  // the last 4 are the next base's first 4
            bases[static_cast<std::size_t>(b)].push_back(color(static_cast<std::uint8_t>(number * 3),
                                                               static_cast<std::uint8_t>(255 - number * 2),
                                                               static_cast<std::uint8_t>((number * 37) & 255)));
        }
    std::mt19937 random(p_seed);
    std::vector<std::vector<color>> tileColors;
    for (int t = 0; t < p_tiles * p_tiles; ++t) {
        // Each tile keeps a shuffled 6 to 15 of its base's 16 colors; the base index mixes 7t and
        // t / 3, so consecutive tiles take different bases.
        std::vector<color> base = bases[static_cast<std::size_t>((t * 7 + t / 3) % p_bases)];
        std::shuffle(base.begin(), base.end(), random);
        base.resize(6 + random() % 10);
        tileColors.push_back(base);
    }
    return make_image(8 * p_tiles, 8 * p_tiles, [&](int x, int y) {
        const std::vector<color>& colors = tileColors[static_cast<std::size_t>((y / 8) * p_tiles + x / 8)];
        // Each tile cycles through its list over its 64 pixels, and a list holds at most 15
        // colors, so every listed color appears.
        return pixel{colors[static_cast<std::size_t>((x % 8) + 8 * (y % 8)) % colors.size()]};
    });
}

}  // namespace

// In each configuration, every tile must stay inside one sub-palette numbered below the count
// asked for; with 3 sub-palettes of 5, only entries 0 to 14 may be used.
TEST(tile_reduction, every_tile_takes_one_sub_palette_and_only_the_first_n_times_s_entries)
{
    std::mt19937 random(5);
    const bitmap source = make_image(64, 48, [&](int x, int y) {
        return pixel{color(static_cast<std::uint8_t>(x * 4 + random() % 40), static_cast<std::uint8_t>(y * 5),
                           static_cast<std::uint8_t>(random() % 256))};
    });
    for (const auto& [palettes, size, tile] :
         std::vector<std::tuple<int, int, int>>{{4, 16, 8}, {3, 5, 16}, {16, 16, 8}}) {
        SCOPED_TRACE(std::to_string(palettes) + " x " + std::to_string(size) + ", tile " + std::to_string(tile));
        open_result result;
        result.create_indexed(source, nullptr, tile_options(palettes, size, tile));
        for (const int sub : tile_palettes(result, size, tile))
            EXPECT_LT(sub, palettes);
    }
}

TEST(tile_reduction, packs_exactly_into_the_least_number_of_sub_palettes)
{
    // Built by hand: taking the tiles in order puts {1,2} and {3,4} together and then fails.
    const color c[9] = {color(),         color(10, 0, 0), color(20, 0, 0), color(30, 0, 0), color(40, 0, 0),
                        color(50, 0, 0), color(60, 0, 0), color(70, 0, 0), color(80, 0, 0)};
    // Two sub-palettes of 4 hold these tiles only as {1,2,5,6} and {3,4,7,8}. Putting the first
    // two tiles together fills one sub-palette with 1 to 4, and the two remaining tiles then need
    // more than the other sub-palette can hold.
    const std::vector<std::vector<int>> sets = {{1, 2}, {3, 4}, {1, 2, 5, 6}, {3, 4, 7, 8}};
    const bitmap hand = make_image(32, 8, [&](int x, int y) {
        const std::vector<int>& set = sets[static_cast<std::size_t>(x / 8)];
        // (x + y) % size walks through the whole set in every 8x8 tile, so each tile shows all of
        // its colors; c[0] is never used.
        return pixel{c[set[static_cast<std::size_t>(x + y) % set.size()]]};
    });
    struct packing_case {
        const char* i_name;
        bitmap i_source;
        int i_least;
        int i_size;
    };
    const std::vector<packing_case> cases = {{"by hand", hand, 2, 4},
                                             {"3 bases", base_palette_tileset(3, 8, 1), 3, 16},
                                             {"5 bases", base_palette_tileset(5, 16, 2), 5, 16},
                                             {"8 bases", base_palette_tileset(8, 24, 3), 8, 16}};
    for (const packing_case& item : cases) {
        SCOPED_TRACE(item.i_name);
        reduction_options options = tile_options(item.i_least, item.i_size);
        // Strict refuses to change colors, so passing shows the packing fits exactly; lossless
        // confirms it, and tile_palettes checks one sub-palette per tile.
        options.i_hardware.i_strict = true;
        open_result result;
        ASSERT_NO_THROW(result.create_indexed(item.i_source, nullptr, options));
        EXPECT_TRUE(lossless(item.i_source, result));
        tile_palettes(result, item.i_size, 8);
        // Without strict, the same packing.
        open_result loose;
        loose.create_indexed(item.i_source, nullptr, tile_options(item.i_least, item.i_size));
        EXPECT_TRUE(lossless(item.i_source, loose));
        // One sub-palette fewer cannot hold the colors.
        options.i_hardware.i_tilePalettes = item.i_least - 1;
        EXPECT_THROW(result.create_indexed(item.i_source, nullptr, options), tilesetbitmap::error);
    }
}

TEST(tile_reduction, strict_names_the_tiles_that_do_not_fit)
{
    const color red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255), grey(128, 128, 128);
    struct refusal {
        const char* i_name;
        std::vector<std::vector<color>> i_tiles;  // a row of 8x8 tiles
        int i_palettes;
        int i_size;
        std::string i_expected;
    };
    // In the first case, the two tiles together need 5 colors in a single sub-palette of 4, so the
    // tile at pixel 8,0 is left over. In the second case, the middle tile alone has 5 colors, more
    // than any sub-palette holds.
    const std::vector<refusal> cases = {
        {"second tile left over",
         {{red, green, blue}, {white, grey, red}},
         1,
         4,
         "1 tile does not fit into 1 sub-palettes of 4 colors: 8,0 (3 colors)"},
        {"too many colors alone",
         {{red, green}, {red, green, blue, white, grey}, {blue}},
         2,
         4,
         "1 tile does not fit into 2 sub-palettes of 4 colors even alone: 8,0 (5 colors)"},
    };
    for (const refusal& item : cases) {
        SCOPED_TRACE(item.i_name);
        // (x + 8y) % size covers each tile's whole list, so every listed color appears in its
        // tile.
        const bitmap source = make_image(8 * static_cast<int>(item.i_tiles.size()), 8, [&](int x, int y) {
            const std::vector<color>& colors = item.i_tiles[static_cast<std::size_t>(x / 8)];
            return pixel{colors[static_cast<std::size_t>(x + 8 * y) % colors.size()]};
        });
        reduction_options options = tile_options(item.i_palettes, item.i_size);
        options.i_hardware.i_strict = true;
        open_result result;
        try {
            result.create_indexed(source, nullptr, options);
            ADD_FAILURE() << "no error";
        } catch (const tilesetbitmap::error& caught) {
            // The message names each refused tile by its top-left pixel and its color count.
            EXPECT_EQ(caught.i_errorCode, tilesetbitmap::error::colors_would_change);
            EXPECT_EQ(caught.i_simpleMessage, item.i_expected);
        }
    }
}

TEST(tile_reduction, fixed_entries_serve_their_tiles_unusable_ones_stay_and_each_sub_palette_has_the_transparent_entry)
{
    // Every seventh diagonal is transparent, even columns of the top-left 16x16 are gold, and the
    // rest is noise.
    const color gold(250, 200, 10);
    std::mt19937 random(9);
    const bitmap source = make_image(32, 32, [&](int x, int y) {
        if ((x + y) % 7 == 0)
            return pixel{color(), true};
        if (x < 16 && y < 16 && x % 2 == 0)
            return pixel{gold};
        return pixel{color(static_cast<std::uint8_t>(random() % 256), static_cast<std::uint8_t>(x * 8),
                           static_cast<std::uint8_t>(y * 8))};
    });
    open_result result;
    // Entry 17, in sub-palette 1, is fixed to gold. Entries 5, 37 and 40 are unusable and hold a
    // marker that must survive the reduction.
    result.i_palette.i_colors[17] = gold;
    result.i_palette.set_fixed(17);
    const color marker(1, 2, 3);
    for (const int entry : {5, 37, 40}) {
        result.i_palette.i_colors[entry] = marker;
        result.i_palette.set_unusable(entry);
    }
    reduction_options options = tile_options(3, 16);
    // Transparent entry 0 must appear as local entry 0 of each sub-palette, which is why indices
    // 0, 16 and 32 are checked below.
    options.i_transparentEntry = 0;
    result.create_indexed(source, nullptr, options);

    const std::vector<int> palettes = tile_palettes(result, 16, 8);
    EXPECT_EQ(result.i_palette.i_colors[17], gold);
    for (const int entry : {5, 37, 40})
        EXPECT_EQ(result.i_palette.i_colors[entry], marker);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int index = result.index_at(x, y);
            const bool clear = (x + y) % 7 == 0;
            // A pixel uses a local entry 0 exactly when it is transparent, in whichever
            // sub-palette its tile takes.
            EXPECT_EQ(index % 16 == 0, clear) << x << "," << y;
            EXPECT_TRUE(index != 5 && index != 37 && index != 40);
            // Only gold pixels in tiles given sub-palette 1 must use the fixed entry 17; other
            // sub-palettes may hold gold in entries of their own.
            if (!clear && x < 16 && y < 16 && x % 2 == 0 && index / 16 == 1) {
                EXPECT_EQ(index, 17);
            }
        }
    EXPECT_EQ(result.transparent_index(), 0);
    EXPECT_TRUE(result.more_transparent_entries()[16] && result.more_transparent_entries()[32]);
    // Entries 16 and 32 are checked by position, and the count of 3 matches the three sub-palettes
    // in the options.
    EXPECT_EQ(result.more_transparent_entries().count(), 3u);

    // The PNG result marks local entry 0 of every sub-palette transparent.
    vendrix_test::scratch_dir scratch;
    // The saved PNG, read back, must carry alpha 0 exactly on the transparent pixels.
    result.save(scratch.file("t.png"), bitmap::png_file);
    bitmap loaded;
    loaded.create_load(scratch.file("t.png"));
    ASSERT_TRUE(loaded.has_alpha());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Loaded rows are also stored bottom up, hence row 31 - y.
            const std::uint8_t* at = loaded.pixel_bytes() + static_cast<std::size_t>(31 - y) * loaded.stride() + 4 * x;
            EXPECT_EQ(at[3] == 0, (x + y) % 7 == 0) << x << "," << y;
        }
}

// Runs bit depths 2 to 5, with and without tiles; the snap_channel checks at the end pin down the
// rounding.
TEST(tile_reduction, colors_on_the_levels_without_collapsed_entries)
{
    // A grey ramp of 256 shades into 4 open entries at 2 bits per channel: the four levels.
    const bitmap ramp = make_image(256, 8, [](int x, int) {
        const auto v = static_cast<std::uint8_t>(x);
        return pixel{color(v, v, v)};
    });
    std::mt19937 random(3);
    const bitmap noise = make_image(64, 64, [&](int, int) {
        return pixel{color(static_cast<std::uint8_t>(random() % 256), static_cast<std::uint8_t>(random() % 256),
                           static_cast<std::uint8_t>(random() % 256))};
    });
    for (const bool tiles : {false, true}) {
        for (const int bits : {2, 3, 4, 5}) {
            SCOPED_TRACE(std::string(tiles ? "tiles" : "plain") + ", bits " + std::to_string(bits));
            reduction_options options = tiles ? tile_options(1, 4) : reduction_options();
            options.i_hardware.i_bitsPerChannel = bits;
            open_result result;
            // Only entries 0 to 3 stay open; in tile mode, the one sub-palette of 4 covers the
            // same entries.
            for (int entry = 4; entry < 256; ++entry)
                result.i_palette.set_unusable(entry);
            result.create_indexed(ramp, nullptr, options);
            std::set<int> levels;
            for (int entry = 0; entry < 4; ++entry) {
                EXPECT_TRUE(vendrix::color_on_levels(result.i_palette.i_colors[entry], bits));
                levels.insert(result.i_palette.i_colors[entry].i_red);
            }
            // At 2 bits each channel has 4 levels, so the grey ramp reduced to 4 entries must use
            // all four, each with a distinct red.
            EXPECT_EQ(levels.size(), 4u);
            // Noise into 60 open entries: their colors stay apart after rounding.
            open_result few;
            // 60 entries stay open. At 2 bits, 64 colors lie on the levels, so 60 distinct ones
            // fit, and no two entries may round to the same color.
            for (int entry = 60; entry < 256; ++entry)
                few.i_palette.set_unusable(entry);
            // In tile mode, one sub-palette of 64 covers the 60 open entries.
            few.create_indexed(noise, nullptr, tiles ? [&] {
                reduction_options one = tile_options(1, 64);
                one.i_hardware.i_bitsPerChannel = bits;
                return one;
            }() : options);
            std::set<std::tuple<int, int, int>> distinct;
            for (int entry = 0; entry < 60; ++entry) {
                const color value = few.i_palette.i_colors[entry];
                distinct.insert({value.i_red, value.i_green, value.i_blue});
            }
            EXPECT_EQ(distinct.size(), 60u);
            // Every entry written for a noisy image lies on the levels.
            open_result many;
            many.create_indexed(noise, nullptr, tiles ? [&] {
                reduction_options wide = tile_options(16, 16);
                wide.i_hardware.i_bitsPerChannel = bits;
                return wide;
            }() : options);
            std::set<int> used;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    EXPECT_TRUE(vendrix::color_on_levels(many.color_at(x, y), bits));
                    used.insert(many.index_at(x, y));
                }
            // Expects at least min(200, 2^(3 * bits)) entries in use: 64 at 2 bits, and 200 from 3
            // bits on, where 512 colors lie on the levels.
            EXPECT_GE(used.size(), std::min<std::size_t>(200, std::size_t{1} << (3 * bits)));
        }
    }
    // At 5 bits, levels 0 and 8 are neighbours, so 4 rounds down and 5 rounds up. At 2 bits, the
    // levels are 0, 85, 170 and 255, and 200 is nearest 170.
    EXPECT_EQ(vendrix::snap_channel(4, 5), 0);
    EXPECT_EQ(vendrix::snap_channel(5, 5), 8);
    EXPECT_EQ(vendrix::snap_channel(200, 2), 170);
}

TEST(tile_reduction, the_same_result_on_every_run_and_shared_across_images)
{
    std::mt19937 random(11);
    const bitmap first = make_image(48, 32, [&](int x, int y) {
        return pixel{color(static_cast<std::uint8_t>(random() % 256), static_cast<std::uint8_t>(x * 5 + y),
                           static_cast<std::uint8_t>(random() % 64))};
    });
    const bitmap second = make_image(16, 24, [&](int x, int) {
        return pixel{color(static_cast<std::uint8_t>(x * 16), 0, static_cast<std::uint8_t>(random() % 256))};
    });
    reduction_options options = tile_options(4, 8);
    // Refinement and Floyd-Steinberg dithering are on, and the two runs are compared index by
    // index, not only by color.
    options.i_refine = true;
    options.i_dither.i_method = vendrix::dither_method::floyd_steinberg;
    open_result once;
    open_result again;
    once.create_indexed(first, nullptr, options);
    again.create_indexed(first, nullptr, options);
    EXPECT_TRUE(lossless(once, again));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_EQ(once.index_at(x, y), again.index_at(x, y));
    tile_palettes(once, 8, 8);  // dithering stays within each tile's sub-palette

    // Reduces both images together with the same options. cut gives each image back, and every
    // tile of either image must stay in the 4 sub-palettes.
    vendrix::sharedreduction shared;
    for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
        shared.i_palette.set_open(entry);
    shared.create_indexed({&first, &second}, nullptr, options);
    for (std::size_t k = 0; k < 2; ++k) {
        bitmap part;
        shared.cut(k, part);
        for (const int sub : tile_palettes(part, 8, 8))
            EXPECT_LT(sub, 4);
    }
}

TEST(tile_reduction, strict_without_tiles_takes_the_imposed_palette_or_names_the_colors)
{
    const bitmap source = make_image(8, 2, [](int x, int y) {
        // The top row holds reds 0 to 70 in steps of 10. The bottom row is #000007, which no entry
        // holds at first.
        return pixel{y == 0 ? color(static_cast<std::uint8_t>(x * 10), 0, 0) : color(0, 0, 7)};
    });
    open_result result;
    for (int entry = 0; entry < 256; ++entry) {
        // Entry e holds red 10e mod 256, so red 30 lies in entry 3 and also in entry 131 (1310 mod
        // 256 = 30); the test expects entry 3.
        result.i_palette.i_colors[entry] = color(static_cast<std::uint8_t>(entry * 10 % 256), 0, 0);
        result.i_palette.set_fixed(entry);
    }
    reduction_options options;
    options.i_hardware.i_strict = true;
    try {
        result.create_indexed(source, nullptr, options);
        ADD_FAILURE() << "no error";
    } catch (const tilesetbitmap::error& caught) {
        // The message names the missing color and its first pixel, 0,1.
        EXPECT_EQ(caught.i_simpleMessage, "colors that no usable entry holds exactly: #000007 at 0,1");
    }
    // Once #000007 is in entry 200, every color is held exactly and strict succeeds.
    result.i_palette.i_colors[200] = color(0, 0, 7);
    result.create_indexed(source, nullptr, options);
    EXPECT_TRUE(lossless(source, result));
    EXPECT_EQ(result.index_at(0, 1), 200);
    EXPECT_EQ(result.index_at(3, 0), 3);
}
