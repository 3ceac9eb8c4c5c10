// Dithering onto the chosen palette: exact palette colors stay as they are, the marks and the
// transparent entry hold, level 0 is no dithering, a pattern shows the source's shade, and a
// shared palette dithers each image as the image it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "dithering.h"
#include "reduction_images.h"
#include "reductionrequest.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::dither_method;
using vendrix::dither_options;
using vendrix::palette;
using vendrix::reduction_options;
using vendrix::tilesetbitmap;

using vendrix_test::index_at;
using vendrix_test::indices;
using vendrix_test::make_image;
using vendrix_test::reduce;
using vendrix_test::rgba;

namespace {

// Sixteen fixed colors spread over the cube in entries 0..15; every other entry "Don't Use".
palette sixteen_fixed_colors()
{
    palette colors;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        colors.set_unusable(i);
    for (int i = 0; i < 16; ++i) {
        colors.i_colors[i] =
            color(static_cast<std::uint8_t>((i & 1) * 200 + 20), static_cast<std::uint8_t>((i >> 1 & 3) * 80),
                  static_cast<std::uint8_t>((i >> 3) * 230 + 10));
        colors.set_fixed(i);
    }
    return colors;
}

// The left half of every row is 8 x 8 tiles of the palette's colors, the right half a gradient.
std::shared_ptr<bitmap> half_flat_half_gradient(int p_width, int p_height, const palette& p_colors)
{
    return make_image(p_width, p_height, [&](int p_x, int p_row) {
        if (p_x < p_width / 2) {
            const color& c = p_colors.i_colors[((p_x / 8) + 3 * (p_row / 8)) % 16];
            return rgba{c.i_red, c.i_green, c.i_blue, 255};
        }
        return rgba{static_cast<std::uint8_t>(p_x * 255 / p_width), static_cast<std::uint8_t>(p_row * 255 / p_height),
                    static_cast<std::uint8_t>(128 + (p_x + p_row) % 64), 255};
    });
}

reduction_options dithering(dither_method p_method, int p_level, int p_matrixSize = 8)
{
    reduction_options options;
    options.i_dither.i_method = p_method;
    options.i_dither.i_level = p_level;
    options.i_dither.i_matrixSize = p_matrixSize;
    return options;
}

}  // namespace

// Each size is dithered whole (64 x 32) and as two halves (320 x 256); every kind and level
// keeps the flat tiles of exact palette colors as they are, level 0 is no dithering, and the
// same request gives the same bytes again.
TEST(dithering, exact_colors_stay_flat_and_level_zero_is_no_dithering)
{
    const palette colors = sixteen_fixed_colors();
    for (const auto& [width, height] : {std::pair{64, 32}, std::pair{320, 256}}) {
        const std::shared_ptr<bitmap> source = half_flat_half_gradient(width, height, colors);
        const std::vector<std::uint8_t> undithered = indices(reduce(*source, colors, reduction_options()));
        struct kind {
            dither_method method;
            int matrixSize;
        };
        for (const kind kind : {kind{dither_method::floyd_steinberg, 8}, kind{dither_method::ordered, 2},
                                kind{dither_method::ordered, 4}, kind{dither_method::ordered, 8}}) {
            for (const int level : {0, 30, 100}) {
                SCOPED_TRACE(testing::Message()
                             << width << "x" << height << " " << vendrix::dither_method_name(kind.method) << " "
                             << kind.matrixSize << " level " << level);
                const tilesetbitmap result = reduce(*source, colors, dithering(kind.method, level, kind.matrixSize));
                const std::vector<std::uint8_t> dithered = indices(result);
                for (int row = 0; row < height; ++row)
                    for (int x = 0; x < width / 2; ++x)
                        ASSERT_EQ(index_at(result, x, row), ((x / 8) + 3 * (row / 8)) % 16) << x << "," << row;
                if (level == 0)
                    EXPECT_EQ(dithered, undithered);
                else
                    EXPECT_NE(dithered, undithered);
                for (const std::uint8_t entry : dithered)
                    ASSERT_LT(entry, 16);
                EXPECT_EQ(indices(reduce(*source, colors, dithering(kind.method, level, kind.matrixSize))), dithered);
            }
        }
    }
}

// Open, fixed and unusable entries and a transparent entry: transparent pixels, and they alone,
// get the transparent entry; "Don't Use" entries are never written, fixed colors stay; the
// colors of transparent pixels change nothing else.
TEST(dithering, marks_and_the_transparent_entry_hold)
{
    palette marks;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        marks.set_unusable(i);
    for (int i = 0; i < 4; ++i) {
        marks.i_colors[i] = color(static_cast<std::uint8_t>(i * 80), 40, 200);
        marks.set_fixed(i);
    }
    for (int i = 4; i < 12; ++i)
        marks.set_open(i);
    marks.set_open(200);
    const auto picture = [](std::uint8_t p_hidden) {
        return make_image(96, 80, [p_hidden](int p_x, int p_row) {
            const bool hidden = (p_x * 7 + p_row * 3) % 11 == 0;
            return rgba{hidden ? p_hidden : static_cast<std::uint8_t>(p_x * 2), static_cast<std::uint8_t>(p_row * 3),
                        static_cast<std::uint8_t>(255 - p_x), static_cast<std::uint8_t>(hidden ? 0 : 255)};
        });
    };
    const std::shared_ptr<bitmap> source = picture(0);
    const std::shared_ptr<bitmap> otherHidden = picture(250);
    for (const dither_method method : {dither_method::floyd_steinberg, dither_method::ordered}) {
        SCOPED_TRACE(vendrix::dither_method_name(method));
        reduction_options options = dithering(method, 100);
        options.i_transparentEntry = 200;
        const tilesetbitmap result = reduce(*source, marks, options);
        ASSERT_EQ(result.transparent_index(), 200);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(result.i_palette.i_colors[i], marks.i_colors[i]);
        std::set<int> used;
        for (int row = 0; row < 80; ++row) {
            for (int x = 0; x < 96; ++x) {
                const bool hidden = (x * 7 + row * 3) % 11 == 0;
                const int entry = index_at(result, x, row);
                ASSERT_EQ(entry == 200, hidden) << x << "," << row;
                ASSERT_TRUE(entry == 200 || entry < 12) << entry;
                used.insert(entry);
            }
        }
        EXPECT_GT(used.size(), 4u);
        EXPECT_EQ(indices(reduce(*otherHidden, marks, options)), indices(result));
    }
}

// A black and white palette shows a flat gray by the share of white pixels, in every 8 x 8
// block for the ordered pattern; a white area on a palette without white carries no error into
// the gray area beside it.
TEST(dithering, a_pattern_shows_the_shade_and_the_error_cannot_run_away)
{
    palette blackAndWhite;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        blackAndWhite.set_unusable(i);
    blackAndWhite.i_colors[0] = color(0, 0, 0);
    blackAndWhite.i_colors[1] = color(255, 255, 255);
    blackAndWhite.set_fixed(0);
    blackAndWhite.set_fixed(1);
    const std::shared_ptr<bitmap> gray = make_image(64, 64, [](int, int) { return rgba{64, 64, 64, 255}; });
    const auto white_share = [](const bitmap& p_result, int p_firstX, int p_endX) {
        int white = 0;
        for (int row = 0; row < p_result.height(); ++row)
            for (int x = p_firstX; x < p_endX; ++x)
                white += index_at(p_result, x, row);
        return double(white) / (p_result.height() * (p_endX - p_firstX));
    };
    EXPECT_EQ(white_share(reduce(*gray, blackAndWhite, reduction_options()), 0, 64), 0.0);
    EXPECT_NEAR(white_share(reduce(*gray, blackAndWhite, dithering(dither_method::floyd_steinberg, 100)), 0, 64),
                64.0 / 255, 0.02);
    const tilesetbitmap ordered = reduce(*gray, blackAndWhite, dithering(dither_method::ordered, 100));
    for (int blockRow = 0; blockRow < 64; blockRow += 8) {
        for (int blockX = 0; blockX < 64; blockX += 8) {
            int white = 0;
            for (int row = blockRow; row < blockRow + 8; ++row)
                for (int x = blockX; x < blockX + 8; ++x)
                    white += index_at(ordered, x, row);
            EXPECT_EQ(white, 16) << blockX << "," << blockRow;
        }
    }

    palette noWhite = blackAndWhite;
    noWhite.i_colors[1] = color(128, 128, 128);
    const std::shared_ptr<bitmap> whiteBesideGray = make_image(64, 64, [](int p_x, int) {
        return p_x < 32 ? rgba{255, 255, 255, 255} : rgba{64, 64, 64, 255};
    });
    const tilesetbitmap result = reduce(*whiteBesideGray, noWhite, dithering(dither_method::floyd_steinberg, 100));
    EXPECT_EQ(white_share(result, 0, 32), 1.0);
    EXPECT_NEAR(white_share(result, 32, 64), 0.5, 0.05);
}

// Images reduced to one palette are each dithered as the image they are: what the request gives
// is the undithered result of the same palette, dithered alone.
TEST(dithering, a_shared_palette_dithers_each_image_on_its_own)
{
    const std::shared_ptr<bitmap> first = make_image(40, 30, [](int p_x, int p_row) {
        return rgba{static_cast<std::uint8_t>(p_x * 6), static_cast<std::uint8_t>(p_row * 8), 90, 255};
    });
    const std::shared_ptr<bitmap> second = make_image(20, 50, [](int p_x, int p_row) {
        return rgba{200, static_cast<std::uint8_t>(p_x * 12), static_cast<std::uint8_t>(p_row * 5), 255};
    });
    const auto run = [&](dither_method p_method) {
        auto request = std::make_unique<vendrix::reductionrequest>();
        request->i_sources = {{"first", first, false}, {"second", second, false}};
        for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
            if (i < 16)
                request->i_palette.set_open(i);
            else
                request->i_palette.set_unusable(i);
        }
        request->i_options.i_dither.i_method = p_method;
        request->load_sources(nullptr);
        EXPECT_TRUE(request->reduce(nullptr));
        return request;
    };
    const auto plain = run(dither_method::none);
    const auto dithered = run(dither_method::floyd_steinberg);
    for (std::size_t k = 0; k < 2; ++k) {
        bitmap expected;
        expected.create_copy(plain->result(k));
        vendrix::dither_pixels(plain->source(k), plain->final_palette(), -1,
                               dithering(dither_method::floyd_steinberg, 100).i_dither, expected, nullptr);
        EXPECT_EQ(indices(dithered->result(k)), indices(expected)) << k;
        EXPECT_NE(indices(dithered->result(k)), indices(plain->result(k))) << k;
    }
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        EXPECT_EQ(dithered->final_palette().i_colors[i], plain->final_palette().i_colors[i]);
}

// Where no pixel is transparent, setting a transparent entry that no pixel may take anyway changes
// nothing: the edges found four pixels at a time give what the pixel-by-pixel search around
// transparent pixels gives, across strong and weak changes of color and odd widths.
TEST(dithering, edges_are_the_same_with_or_without_a_transparent_entry)
{
    palette colors;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        colors.set_unusable(i);
    for (int i = 0; i < 64; ++i)
        colors.set_open(i);
    for (const int width : {101, 64, 7}) {
        SCOPED_TRACE(width);
        const std::shared_ptr<bitmap> source = make_image(width, 90, [](int p_x, int p_row) {
            // Smooth ramps with steps of every size, up to the whole range.
            const int step = (p_x / 5 + p_row / 3) % 9;
            return rgba{static_cast<std::uint8_t>((p_x * 3 + step * 31) % 256),
                        static_cast<std::uint8_t>((p_row * 2 + (p_x % 13) * step) % 256),
                        static_cast<std::uint8_t>((step * 29 + p_row) % 256), 255};
        });
        const tilesetbitmap plain = reduce(*source, colors, reduction_options());
        palette usable = plain.i_palette;
        vendrix::copy_marks(plain.i_palette, usable);
        for (const dither_method method : {dither_method::floyd_steinberg, dither_method::ordered}) {
            bitmap withoutEntry;
            withoutEntry.create_copy(plain);
            bitmap withEntry;
            withEntry.create_copy(plain);
            const dither_options options = dithering(method, 100).i_dither;
            vendrix::dither_pixels(*source, usable, -1, options, withoutEntry, nullptr);
            vendrix::dither_pixels(*source, usable, 255, options, withEntry, nullptr);
            EXPECT_EQ(indices(withEntry), indices(withoutEntry)) << vendrix::dither_method_name(method);
            EXPECT_NE(indices(withEntry), indices(plain)) << vendrix::dither_method_name(method);
        }
    }
}
