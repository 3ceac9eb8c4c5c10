// PNG reading and writing: every color type and depth, transparency, the errors of malformed
// files, and round trips through the writer. The files are built byte by byte (png_builder.h).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>

#include "bitmap.h"
#include "png_builder.h"
#include "test_support.h"

using namespace vendrix;
using namespace vendrix_test;

namespace {

color entry(const bitmap& p_bitmap, int p_index)
{
    const RGBQUAD& q = p_bitmap.rgbquad_palette()[p_index];
    return color(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The fourth byte of a 32-bit pixel.
int alpha_at(const bitmap& p_bitmap, int p_x, int p_y)
{
    return p_bitmap.pixel_bytes()[(p_bitmap.height() - 1 - p_y) * p_bitmap.stride() + 4 * p_x + 3];
}

png_bytes rgb_entries(std::initializer_list<color> p_colors)
{
    png_bytes out;
    for (const color& c : p_colors) {
        out.push_back(c.i_red);
        out.push_back(c.i_green);
        out.push_back(c.i_blue);
    }
    return out;
}

const png_bytes PLTE4 =
    png_chunk("PLTE", rgb_entries({color(10, 20, 30), color(40, 50, 60), color(70, 80, 90), color(100, 110, 120)}));

png_bytes rgb_2x1()
{
    return png_file(png_ihdr(2, 1, 8, 2), {}, {0, 1, 2, 3, 4, 5, 6});
}

png_bytes without_iend(png_bytes p_file)
{
    p_file.resize(p_file.size() - 12);
    return p_file;
}

struct load_case {
    const char* name;
    png_bytes file;
    int bits;
    std::function<void(const bitmap&)> check;
};

std::vector<load_case> load_cases()
{
    return {
        {"palette 1 bit",
         png_file(png_ihdr(10, 2, 1, 3), {png_chunk("PLTE", rgb_entries({color(10, 20, 30), color(40, 50, 60)}))},
                  {0, 0b10110000, 0b01000000, 0, 0xFF, 0xC0}),
         1,
         [](const bitmap& b) {
             EXPECT_EQ(b.index_at(0, 0), 1);
             EXPECT_EQ(b.index_at(1, 0), 0);
             EXPECT_EQ(b.index_at(2, 0), 1);
             EXPECT_EQ(b.index_at(9, 0), 1);
             EXPECT_EQ(b.index_at(9, 1), 1);
             EXPECT_EQ(entry(b, 1), color(40, 50, 60));
         }},
        {"palette 2 bits at 4", png_file(png_ihdr(5, 1, 2, 3), {PLTE4}, {0, 0b00011011, 0b10000000}), 4,
         [](const bitmap& b) {
             const int indices[] = {0, 1, 2, 3, 2};
             for (int x = 0; x < 5; ++x)
                 EXPECT_EQ(b.index_at(x, 0), indices[x]) << x;
             EXPECT_EQ(entry(b, 3), color(100, 110, 120));
             EXPECT_EQ(entry(b, 4), color(0, 0, 0));
         }},
        {"palette 4 bits", png_file(png_ihdr(3, 1, 4, 3), {PLTE4}, {0, 0x32, 0x10}), 4,
         [](const bitmap& b) {
             EXPECT_EQ(b.index_at(0, 0), 3);
             EXPECT_EQ(b.index_at(1, 0), 2);
             EXPECT_EQ(b.index_at(2, 0), 1);
         }},
        // Three palette entries; the others are black. Rows are top first.
        {"palette 8 bits",
         png_file(png_ihdr(2, 2, 8, 3),
                  {png_chunk("PLTE", rgb_entries({color(1, 2, 3), color(4, 5, 6), color(7, 8, 9)}))},
                  {0, 2, 1, 0, 0, 2}),
         8,
         [](const bitmap& b) {
             EXPECT_EQ(b.index_at(0, 0), 2);
             EXPECT_EQ(b.index_at(1, 0), 1);
             EXPECT_EQ(b.index_at(1, 1), 2);
             EXPECT_EQ(b.color_at(0, 0), color(7, 8, 9));
             EXPECT_EQ(entry(b, 3), color(0, 0, 0));
         }},
        {"gray 1 bit", png_file(png_ihdr(3, 1, 1, 0), {}, {0, 0b10100000}), 1,
         [](const bitmap& b) {
             EXPECT_EQ(b.color_at(0, 0), color(255, 255, 255));
             EXPECT_EQ(b.color_at(1, 0), color(0, 0, 0));
             EXPECT_EQ(b.index_at(2, 0), 1);
         }},
        {"gray 2 bits at 4", png_file(png_ihdr(4, 1, 2, 0), {}, {0, 0b00011011}), 4,
         [](const bitmap& b) {
             for (int x = 0; x < 4; ++x) {
                 EXPECT_EQ(b.index_at(x, 0), x);
                 const auto gray = static_cast<std::uint8_t>(85 * x);
                 EXPECT_EQ(b.color_at(x, 0), color(gray, gray, gray));
             }
         }},
        {"gray 4 bits", png_file(png_ihdr(2, 1, 4, 0), {}, {0, 0xF7}), 4,
         [](const bitmap& b) {
             EXPECT_EQ(b.color_at(0, 0), color(255, 255, 255));
             EXPECT_EQ(b.color_at(1, 0), color(119, 119, 119));
         }},
        {"gray 8 bits", png_file(png_ihdr(2, 1, 8, 0), {}, {0, 0, 200}), 8,
         [](const bitmap& b) {
             EXPECT_EQ(b.index_at(1, 0), 200);
             EXPECT_EQ(b.color_at(1, 0), color(200, 200, 200));
         }},
        {"gray 16 bits keep the high byte", png_file(png_ihdr(2, 1, 16, 0), {}, {0, 0x12, 0x34, 0xFF, 0xFF}), 8,
         [](const bitmap& b) {
             EXPECT_EQ(b.index_at(0, 0), 0x12);
             EXPECT_EQ(b.index_at(1, 0), 0xFF);
         }},
        {"RGB 8 bits", png_file(png_ihdr(2, 1, 8, 2), {}, {0, 1, 2, 3, 4, 5, 6}), 24,
         [](const bitmap& b) {
             EXPECT_EQ(b.color_at(0, 0), color(1, 2, 3));
             EXPECT_EQ(b.color_at(1, 0), color(4, 5, 6));
             EXPECT_FALSE(b.has_alpha());
         }},
        {"RGB 16 bits", png_file(png_ihdr(1, 1, 16, 2), {}, {0, 0xAB, 0xCD, 0x01, 0x02, 0xFF, 0x00}), 24,
         [](const bitmap& b) { EXPECT_EQ(b.color_at(0, 0), color(0xAB, 0x01, 0xFF)); }},
        {"gray and alpha", png_file(png_ihdr(2, 1, 8, 4), {}, {0, 50, 0, 60, 255}), 32,
         [](const bitmap& b) {
             EXPECT_TRUE(b.has_alpha());
             EXPECT_EQ(b.color_at(0, 0), color(50, 50, 50));
             EXPECT_EQ(alpha_at(b, 0, 0), 0);
             EXPECT_EQ(alpha_at(b, 1, 0), 255);
         }},
        {"gray and alpha 16 bits", png_file(png_ihdr(1, 1, 16, 4), {}, {0, 0x80, 0x01, 0x40, 0xFF}), 32,
         [](const bitmap& b) {
             EXPECT_EQ(b.color_at(0, 0), color(0x80, 0x80, 0x80));
             EXPECT_EQ(alpha_at(b, 0, 0), 0x40);
         }},
        {"RGBA 8 bits", png_file(png_ihdr(1, 2, 8, 6), {}, {0, 1, 2, 3, 4, 0, 5, 6, 7, 200}), 32,
         [](const bitmap& b) {
             EXPECT_TRUE(b.has_alpha());
             EXPECT_EQ(b.color_at(0, 0), color(1, 2, 3));
             EXPECT_EQ(alpha_at(b, 0, 0), 4);
             EXPECT_EQ(b.color_at(0, 1), color(5, 6, 7));
             EXPECT_EQ(alpha_at(b, 0, 1), 200);
         }},
        {"RGBA 16 bits", png_file(png_ihdr(1, 1, 16, 6), {}, {0, 9, 0, 8, 0, 7, 0, 6, 0}), 32,
         [](const bitmap& b) {
             EXPECT_EQ(b.color_at(0, 0), color(9, 8, 7));
             EXPECT_EQ(alpha_at(b, 0, 0), 6);
         }},
        {"palette with a transparent entry",
         png_file(png_ihdr(2, 1, 8, 3), {PLTE4, png_chunk("tRNS", {255, 0})}, {0, 0, 1}), 32,
         [](const bitmap& b) {
             EXPECT_TRUE(b.has_alpha());
             EXPECT_EQ(b.color_at(0, 0), color(10, 20, 30));
             EXPECT_EQ(alpha_at(b, 0, 0), 255);
             EXPECT_EQ(b.color_at(1, 0), color(40, 50, 60));
             EXPECT_EQ(alpha_at(b, 1, 0), 0);
         }},
        {"palette whose tRNS is all opaque stays indexed",
         png_file(png_ihdr(2, 1, 8, 3), {PLTE4, png_chunk("tRNS", {255, 255})}, {0, 0, 1}), 8,
         [](const bitmap& b) { EXPECT_EQ(b.index_at(1, 0), 1); }},
        {"RGB with a transparent color",
         png_file(png_ihdr(2, 1, 8, 2), {png_chunk("tRNS", {0, 4, 0, 5, 0, 6})}, {0, 1, 2, 3, 4, 5, 6}), 32,
         [](const bitmap& b) {
             EXPECT_EQ(alpha_at(b, 0, 0), 255);
             EXPECT_EQ(b.color_at(1, 0), color(4, 5, 6));
             EXPECT_EQ(alpha_at(b, 1, 0), 0);
         }},
        {"gray with a transparent level", png_file(png_ihdr(2, 1, 8, 0), {png_chunk("tRNS", {0, 9})}, {0, 9, 10}), 32,
         [](const bitmap& b) {
             EXPECT_EQ(alpha_at(b, 0, 0), 0);
             EXPECT_EQ(b.color_at(1, 0), color(10, 10, 10));
             EXPECT_EQ(alpha_at(b, 1, 0), 255);
         }},
        // Gamma 1.0 would change every middle value if it were applied; text changes nothing;
        // an ancillary chunk with a wrong checksum is skipped.
        {"gamma, text and a damaged ancillary chunk change nothing",
         png_file(png_ihdr(1, 1, 8, 2),
                  {png_chunk("gAMA", {0, 1, 0x86, 0xA0}), png_chunk("tEXt", {'a', 0, 'b'}),
                   png_chunk("tEXt", {'c', 0, 'd'}, 1)},
                  {0, 100, 128, 30}),
         24, [](const bitmap& b) { EXPECT_EQ(b.color_at(0, 0), color(100, 128, 30)); }},
        // A file that ends after its image data still holds the whole image.
        {"no IEND", without_iend(rgb_2x1()), 24, [](const bitmap& b) { EXPECT_EQ(b.color_at(1, 0), color(4, 5, 6)); }},
        // Each row filter: Sub, Up, Average, Paeth.
        {"row filters",
         png_file(png_ihdr(2, 4, 8, 0), {}, {1, 10, 5, /*Up*/ 2, 1, 1, /*Average*/ 3, 4, 4, /*Paeth*/ 4, 1, 1}), 8,
         [](const bitmap& b) {
             EXPECT_EQ(b.index_at(0, 0), 10);
             EXPECT_EQ(b.index_at(1, 0), 15);
             EXPECT_EQ(b.index_at(0, 1), 11);
             EXPECT_EQ(b.index_at(1, 1), 16);
             EXPECT_EQ(b.index_at(0, 2), 5 + 4);             // (0 + 11) / 2 + 4
             EXPECT_EQ(b.index_at(1, 2), (9 + 16) / 2 + 4);  // left 9, up 16
             EXPECT_EQ(b.index_at(0, 3), 9 + 1);             // Paeth of (0, 9, 0) is up
             EXPECT_EQ(b.index_at(1, 3), 16 + 1);            // Paeth of (10, 16, 9) is up
         }},
    };
}

png_bytes with_byte(png_bytes p_file, std::size_t p_at, std::uint8_t p_value)
{
    p_file[p_at] = p_value;
    return p_file;
}

struct error_case {
    const char* name;
    png_bytes file;
    std::string simpleMessage;
};

std::vector<error_case> error_cases()
{
    const std::string DIMENSIONS = "Bad PNG dimensions.";
    const std::string DEPTH = "Bad PNG bit depth or color type.";
    const std::string NO_STORAGE = "Failed to create the DIB section for the bitmap.";
    png_bytes badIdatCrc = rgb_2x1();
    badIdatCrc[badIdatCrc.size() - 12 - 1] ^= 1;  // the last CRC byte of IDAT
    png_bytes cut = rgb_2x1();
    cut.resize(33 + 8 + 4);  // inside the IDAT data
    png_bytes badZlib = png_signature();
    for (const png_bytes& chunk :
         {png_chunk("IHDR", png_ihdr(2, 1, 8, 2)), png_chunk("IDAT", {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
          png_chunk("IEND", {})})
        badZlib.insert(badZlib.end(), chunk.begin(), chunk.end());
    png_bytes compression1 = png_ihdr(1, 1, 8, 0);
    compression1[10] = 1;
    png_bytes noHeader = png_signature();
    for (const png_bytes& chunk : {PLTE4, png_chunk("IEND", {})})
        noHeader.insert(noHeader.end(), chunk.begin(), chunk.end());
    return {
        {"signature wrong after its first bytes", with_byte(rgb_2x1(), 7, 0), "Not a valid PNG file."},
        {"signature only", png_signature(), "PNG file ends early."},
        {"header checksum", with_byte(rgb_2x1(), 29, rgb_2x1()[29] ^ 0x40), "Bad PNG chunk checksum."},
        {"image data checksum", badIdatCrc, "Bad PNG chunk checksum."},
        {"width 0", png_file(png_ihdr(0, 1, 8, 2), {}, {0}), DIMENSIONS},
        {"height 0", png_file(png_ihdr(1, 0, 8, 2), {}, {0}), DIMENSIONS},
        {"width 2^31", png_file(png_ihdr(0x80000000u, 1, 8, 2), {}, {0}), DIMENSIONS},
        {"65536 x 65536 RGB", png_file(png_ihdr(65536, 65536, 8, 2), {}, {0}), NO_STORAGE},
        {"40000 x 30000 at one bit: over 2^30 pixels", png_file(png_ihdr(40000, 30000, 1, 0), {}, {0}), NO_STORAGE},
        {"bit depth 3", png_file(png_ihdr(1, 1, 3, 0), {}, {0, 0}), DEPTH},
        {"color type 5", png_file(png_ihdr(1, 1, 8, 5), {}, {0, 0}), DEPTH},
        {"palette at 16 bits", png_file(png_ihdr(1, 1, 16, 3), {PLTE4}, {0, 0, 0}), DEPTH},
        {"RGB at 4 bits", png_file(png_ihdr(1, 1, 4, 2), {}, {0, 0}), DEPTH},
        {"compression method 1", png_file(compression1, {}, {0, 0}), "Bad PNG header."},
        {"interlace method 2", png_file(png_ihdr(1, 1, 8, 0, 2), {}, {0, 0}), "Bad PNG header."},
        {"no header chunk", noHeader, "Bad PNG header."},
        {"palette missing", png_file(png_ihdr(1, 1, 8, 3), {}, {0, 0}), "PNG palette missing."},
        {"filter type 5", png_file(png_ihdr(1, 1, 8, 0), {}, {5, 0}), "Bad PNG row filter."},
        {"bad zlib data", badZlib, "Bad PNG compressed data."},
        {"too few rows", png_file(png_ihdr(1, 3, 8, 0), {}, {0, 1}), "Bad PNG compressed data."},
        {"cut inside the image data", cut, "PNG file ends early."},
    };
}

class pngfile_files : public ::testing::Test {
protected:
    scratch_dir i_dir;

    std::string write(const png_bytes& p_file, const std::string& p_name = "in.png")
    {
        const std::string path = i_dir.file(p_name);
        write_file(path, p_file);
        return path;
    }
};

}  // namespace

TEST_F(pngfile_files, every_color_type_and_depth_loads)
{
    for (const load_case& c : load_cases()) {
        SCOPED_TRACE(c.name);
        bitmap b;
        try {
            b.create_load(write(c.file));
        } catch (const bitmap::error& e) {
            ADD_FAILURE() << e.i_simpleMessage << "\n" << e.i_debugMessage;
            continue;
        }
        EXPECT_EQ(b.bits_per_pixel(), c.bits);
        EXPECT_EQ(b.has_alpha(), c.bits == 32);
        c.check(b);
    }
}

TEST_F(pngfile_files, malformed_files_give_their_error)
{
    for (const error_case& c : error_cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.file);
        bitmap b;
        try {
            b.create_load(path);
            ADD_FAILURE() << "loaded";
        } catch (const bitmap::error& e) {
            EXPECT_EQ(e.i_errorCode, bitmap::error::failed);
            EXPECT_EQ(e.i_simpleMessage, c.simpleMessage) << e.i_debugMessage;
            EXPECT_EQ(e.i_debugMessage.rfind("bitmap::create_load_png\n", 0), 0u) << e.i_debugMessage;
            EXPECT_NE(e.i_debugMessage.find("\tFilename: " + path + "\n"), std::string::npos) << e.i_debugMessage;
            EXPECT_FALSE(b.is_created());
        }
    }
}

TEST_F(pngfile_files, indexed_bitmaps_keep_indices_and_every_palette_entry)
{
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        bitmap b;
        b.create(13, 5, bits);
        for (int i = 0; i < (1 << bits); ++i)
            b.rgbquad_palette()[i] =
                color(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7).to_rgbquad();
        for (int row = 0; row < 5; ++row)
            for (int i = 0; i < (13 * bits + 7) / 8; ++i)
                b.pixel_bytes()[row * b.stride() + i] = static_cast<std::uint8_t>(row * 31 + i * 17 + 3);
        const std::string path = i_dir.file("indexed.png");
        b.save(path, bitmap::png_file);
        bitmap back;
        back.create_load(path);
        ASSERT_EQ(back.bits_per_pixel(), bits);
        for (int i = 0; i < (1 << bits); ++i)
            EXPECT_EQ(entry(back, i), entry(b, i)) << i;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x)
                EXPECT_EQ(back.index_at(x, y), b.index_at(x, y)) << x << "," << y;
    }
}

TEST_F(pngfile_files, direct_color_is_written_as_rgb_and_alpha_only_when_the_bitmap_carries_it)
{
    for (int bits : {16, 24, 32}) {
        for (bool alpha : {false, true}) {
            if (alpha && bits != 32)
                continue;
            SCOPED_TRACE(std::to_string(bits) + (alpha ? " with alpha" : ""));
            bitmap b;
            b.create(7, 3, bits);
            for (int i = 0; i < 3 * b.stride(); ++i)
                b.pixel_bytes()[i] = static_cast<std::uint8_t>(i * 37 + 5);
            b.set_has_alpha(alpha);
            const std::string path = i_dir.file("direct.png");
            b.save(path, bitmap::png_file);
            bitmap back;
            back.create_load(path);
            // A BMP's unused fourth byte never makes the image transparent.
            EXPECT_EQ(back.bits_per_pixel(), alpha ? 32 : 24);
            EXPECT_EQ(back.has_alpha(), alpha);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 7; ++x) {
                    EXPECT_EQ(back.color_at(x, y), b.color_at(x, y)) << x << "," << y;
                    if (alpha) {
                        EXPECT_EQ(alpha_at(back, x, y), alpha_at(b, x, y));
                    }
                }
        }
    }
}

TEST_F(pngfile_files, transparent_index_is_marked_in_trns)
{
    bitmap b;
    b.create(3, 1, 8);
    for (int i = 0; i < 256; ++i)
        b.rgbquad_palette()[i] = color(static_cast<std::uint8_t>(i), 0, 0).to_rgbquad();
    b.pixel_bytes()[0] = 5;
    b.pixel_bytes()[1] = 6;
    b.pixel_bytes()[2] = 7;
    b.set_transparent_index(6);
    const std::string path = i_dir.file("transparent.png");
    b.save(path, bitmap::png_file);

    // tRNS holds entries 0..6: all opaque but entry 6.
    const bytes written = read_file(path);
    const png_bytes expected = png_chunk("tRNS", {255, 255, 255, 255, 255, 255, 0});
    EXPECT_NE(std::search(written.begin(), written.end(), expected.begin(), expected.end()), written.end());

    bitmap back;
    back.create_load(path);
    ASSERT_EQ(back.bits_per_pixel(), 32);
    EXPECT_EQ(alpha_at(back, 0, 0), 255);
    EXPECT_EQ(alpha_at(back, 1, 0), 0);
    EXPECT_EQ(alpha_at(back, 2, 0), 255);
    EXPECT_EQ(back.color_at(2, 0), color(7, 0, 0));

    // An entry beyond the palette marks nothing; BMP keeps just the index.
    bitmap mono;
    mono.create(1, 1, 1);
    mono.set_transparent_index(5);
    mono.save(path, bitmap::png_file);
    back.destroy();
    back.create_load(path);
    EXPECT_EQ(back.bits_per_pixel(), 1);
    b.save(i_dir.file("transparent.bmp"), bitmap::bmp_file);
    bitmap bmp;
    bmp.create_load(i_dir.file("transparent.bmp"));
    EXPECT_EQ(bmp.index_at(1, 0), 6);
    EXPECT_EQ(bmp.transparent_index(), -1);
}

TEST_F(pngfile_files, copies_keep_alpha_and_transparent_index_and_destroy_clears_them)
{
    bitmap b;
    b.create(1, 1, 32);
    b.set_has_alpha(true);
    b.set_transparent_index(3);
    const bitmap copy(b);
    EXPECT_TRUE(copy.has_alpha());
    EXPECT_EQ(copy.transparent_index(), 3);
    b.destroy();
    EXPECT_FALSE(b.has_alpha());
    EXPECT_EQ(b.transparent_index(), -1);
}

// Indexed images are written at the bitmap's zlib level and without row filters (palette indices
// are no samples to predict): each row of the inflated image data starts with filter type 0.
TEST_F(pngfile_files, indexed_images_are_written_unfiltered_at_the_chosen_level)
{
    bitmap b;
    b.create(64, 48, 8);
    for (int row = 0; row < 48; ++row)
        for (int x = 0; x < 64; ++x)
            b.pixel_bytes()[row * b.stride() + x] = static_cast<std::uint8_t>((x / 4 + row / 3) * 7);
    EXPECT_EQ(b.png_compression_level(), 6);
    std::vector<std::size_t> sizes;
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        b.set_png_compression_level(level);
        const std::string path = i_dir.file("level.png");
        b.save(path, bitmap::png_file);
        bitmap back;
        back.create_load(path);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(back.index_at(x, y), b.index_at(x, y)) << x << "," << y;

        // The IDAT chunks, joined and inflated.
        const png_bytes file = read_file(path);
        sizes.push_back(file.size());
        png_bytes compressed;
        for (std::size_t at = 8; at + 12 <= file.size();) {
            const std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                                       std::size_t(file[at + 2]) << 8 | file[at + 3];
            if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT")
                compressed.insert(compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                  file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            at += 12 + length;
        }
        png_bytes rows(48 * 65);
        uLongf rowsLength = rows.size();
        ASSERT_EQ(uncompress(rows.data(), &rowsLength, compressed.data(), compressed.size()), Z_OK);
        ASSERT_EQ(rowsLength, rows.size());
        for (int row = 0; row < 48; ++row)
            EXPECT_EQ(rows[static_cast<std::size_t>(row) * 65], 0) << "row " << row;
    }
    // Stored blocks hold every byte; the highest level packs tightest.
    EXPECT_GT(sizes[0], std::size_t(48 * 65));
    EXPECT_LT(sizes[2], sizes[1]);
}
