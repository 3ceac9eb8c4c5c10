// PNG reading and writing: every color type and depth, transparency, the errors of malformed
// files, and round trips through the writer. The files are built byte by byte (png_builder.h).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "bitmap.h"
#include "png_builder.h"
#include "png_filters.h"
#include "png_reading.h"
#include "test_support.h"

using namespace vendrix;
using namespace vendrix_test;

namespace {

color entry(const bitmap& p_bitmap, int p_index)
{
    // Reads a palette entry as a color, taking the RGBQUAD's red, green and blue fields.
    const RGBQUAD& q = p_bitmap.rgbquad_palette()[p_index];
    return color(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// The fourth byte of a 32-bit pixel.
int alpha_at(const bitmap& p_bitmap, int p_x, int p_y)
{
    // Bitmap rows are stored bottom up, so image row p_y is stored row height - 1 - p_y. For
    // example, with height 2, row 0 is the second stored row, and the alpha of pixel x is at byte
    // 4x + 3 of that row.
    return p_bitmap.pixel_bytes()[(p_bitmap.height() - 1 - p_y) * p_bitmap.stride() + 4 * p_x + 3];
}

png_bytes rgb_entries(std::initializer_list<color> p_colors)
{
    // Three bytes per color, in red, green, blue order, as PLTE entries are laid out.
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
    // A 2 x 1 8-bit RGB image: filter byte 0, then pixels (1,2,3) and (4,5,6).
    return png_file(png_ihdr(2, 1, 8, 2), {}, {0, 1, 2, 3, 4, 5, 6});
}

png_bytes without_iend(png_bytes p_file)
{
    // IEND is 12 bytes with no data: length, type and CRC. Dropping the last 12 bytes removes it.
    p_file.resize(p_file.size() - 12);
    return p_file;
}

// A file, the bits per pixel it must load at, and checks that run on the loaded bitmap.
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
             // Row 0's first byte gives pixels 1,0,1,1,0,0,0,0 and its second byte gives 0,1, so x
             // 9 is 1; row 1's 0xFF and 0xC0 give ten ones.
             EXPECT_EQ(b.index_at(0, 0), 1);
             EXPECT_EQ(b.index_at(1, 0), 0);
             EXPECT_EQ(b.index_at(2, 0), 1);
             EXPECT_EQ(b.index_at(9, 0), 1);
             EXPECT_EQ(b.index_at(9, 1), 1);
             EXPECT_EQ(entry(b, 1), color(40, 50, 60));
         }},
        {"palette 2 bits at 4", png_file(png_ihdr(5, 1, 2, 3), {PLTE4}, {0, 0b00011011, 0b10000000}), 4,
         [](const bitmap& b) {
             // 0b00011011 unpacks to 0, 1, 2, 3, and the top two bits of 0b10000000 give 2; 2-bit
             // data is held at 4 bits per pixel.
             const int indices[] = {0, 1, 2, 3, 2};
             for (int x = 0; x < 5; ++x)
                 EXPECT_EQ(b.index_at(x, 0), indices[x]) << x;
             EXPECT_EQ(entry(b, 3), color(100, 110, 120));
             // Entries past the four PLTE entries read black.
             EXPECT_EQ(entry(b, 4), color(0, 0, 0));
         }},
        {"palette 4 bits", png_file(png_ihdr(3, 1, 4, 3), {PLTE4}, {0, 0x32, 0x10}), 4,
         [](const bitmap& b) {
             // High nibble first: 0x32 gives 3 and 2, and 0x10 gives 1, with the low nibble left
             // as padding.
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
             // 0b101 gives white, black, white, and the gray bitmap keeps index 1 for white.
             EXPECT_EQ(b.color_at(0, 0), color(255, 255, 255));
             EXPECT_EQ(b.color_at(1, 0), color(0, 0, 0));
             EXPECT_EQ(b.index_at(2, 0), 1);
         }},
        {"gray 2 bits at 4", png_file(png_ihdr(4, 1, 2, 0), {}, {0, 0b00011011}), 4,
         [](const bitmap& b) {
             // 2-bit gray levels scale by 85, so level 3 is 255.
             for (int x = 0; x < 4; ++x) {
                 EXPECT_EQ(b.index_at(x, 0), x);
                 const auto gray = static_cast<std::uint8_t>(85 * x);
                 EXPECT_EQ(b.color_at(x, 0), color(gray, gray, gray));
             }
         }},
        {"gray 4 bits", png_file(png_ihdr(2, 1, 4, 0), {}, {0, 0xF7}), 4,
         [](const bitmap& b) {
             // 4-bit levels scale by 17: 15 gives 255 and 7 gives 119.
             EXPECT_EQ(b.color_at(0, 0), color(255, 255, 255));
             EXPECT_EQ(b.color_at(1, 0), color(119, 119, 119));
         }},
        {"gray 8 bits", png_file(png_ihdr(2, 1, 8, 0), {}, {0, 0, 200}), 8,
         [](const bitmap& b) {
             // 8-bit gray is held as indices whose palette entry is the gray of that level.
             EXPECT_EQ(b.index_at(1, 0), 200);
             EXPECT_EQ(b.color_at(1, 0), color(200, 200, 200));
         }},
        {"gray 16 bits keep the high byte", png_file(png_ihdr(2, 1, 16, 0), {}, {0, 0x12, 0x34, 0xFF, 0xFF}), 8,
         [](const bitmap& b) {
             // 0x1234 keeps 0x12, and 0xFFFF keeps 0xFF.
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
             // Gray with alpha becomes 32 bits: (50, alpha 0) then (60, alpha 255).
             EXPECT_TRUE(b.has_alpha());
             EXPECT_EQ(b.color_at(0, 0), color(50, 50, 50));
             EXPECT_EQ(alpha_at(b, 0, 0), 0);
             EXPECT_EQ(alpha_at(b, 1, 0), 255);
         }},
        {"gray and alpha 16 bits", png_file(png_ihdr(1, 1, 16, 4), {}, {0, 0x80, 0x01, 0x40, 0xFF}), 32,
         [](const bitmap& b) {
             // 0x8001 keeps 0x80 for gray, and 0x40FF keeps 0x40 for alpha.
             EXPECT_EQ(b.color_at(0, 0), color(0x80, 0x80, 0x80));
             EXPECT_EQ(alpha_at(b, 0, 0), 0x40);
         }},
        {"RGBA 8 bits", png_file(png_ihdr(1, 2, 8, 6), {}, {0, 1, 2, 3, 4, 0, 5, 6, 7, 200}), 32,
         [](const bitmap& b) {
             // Each of the two rows is a filter byte and then RGBA: (1,2,3,4) on top and
             // (5,6,7,200) below.
             EXPECT_TRUE(b.has_alpha());
             EXPECT_EQ(b.color_at(0, 0), color(1, 2, 3));
             EXPECT_EQ(alpha_at(b, 0, 0), 4);
             EXPECT_EQ(b.color_at(0, 1), color(5, 6, 7));
             EXPECT_EQ(alpha_at(b, 0, 1), 200);
         }},
        {"RGBA 16 bits", png_file(png_ihdr(1, 1, 16, 6), {}, {0, 9, 0, 8, 0, 7, 0, 6, 0}), 32,
         [](const bitmap& b) {
             // Each 16-bit sample keeps its high byte: 9, 8, 7, alpha 6.
             EXPECT_EQ(b.color_at(0, 0), color(9, 8, 7));
             EXPECT_EQ(alpha_at(b, 0, 0), 6);
         }},
        {"palette with a transparent entry",
         png_file(png_ihdr(2, 1, 8, 3), {PLTE4, png_chunk("tRNS", {255, 0})}, {0, 0, 1}), 32,
         [](const bitmap& b) {
             // tRNS makes entry 0 opaque and entry 1 transparent, and the image is loaded at 32
             // bits.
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
             // The 16-bit tRNS color 4, 5, 6 matches the second pixel only.
             EXPECT_EQ(alpha_at(b, 0, 0), 255);
             EXPECT_EQ(b.color_at(1, 0), color(4, 5, 6));
             EXPECT_EQ(alpha_at(b, 1, 0), 0);
         }},
        {"gray with a transparent level", png_file(png_ihdr(2, 1, 8, 0), {png_chunk("tRNS", {0, 9})}, {0, 9, 10}), 32,
         [](const bitmap& b) {
             // Level 9 is the transparent one: the first pixel gets alpha 0 and the second stays
             // opaque.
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
             // Row 0 is Sub (10, then 10 + 5) and row 1 is Up (each byte of row 0 plus 1).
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
    // The file is taken by value, so the caller's file is left unchanged.
    p_file[p_at] = p_value;
    return p_file;
}

struct error_case {
    const char* name;
    png_bytes file;
    // Compared exactly with the thrown error's simple message.
    std::string simpleMessage;
};

std::vector<error_case> error_cases()
{
    const std::string DIMENSIONS = "Bad PNG dimensions.";
    const std::string DEPTH = "Bad PNG bit depth or color type.";
    const std::string NO_STORAGE = "Failed to create the DIB section for the bitmap.";
    png_bytes badIdatCrc = rgb_2x1();
    // The chunk just before the 12-byte IEND is IDAT, whose CRC ends one byte before IEND.
    badIdatCrc[badIdatCrc.size() - 12 - 1] ^= 1;  // the last CRC byte of IDAT
    png_bytes cut = rgb_2x1();
    // 8 signature bytes and the 25-byte IHDR chunk make 33; IDAT's length and type add 8 more,
    // then 4 of its data bytes.
    cut.resize(33 + 8 + 4);  // inside the IDAT data
    png_bytes badZlib = png_signature();
    for (const png_bytes& chunk :
         {png_chunk("IHDR", png_ihdr(2, 1, 8, 2)), png_chunk("IDAT", {0x78, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
          png_chunk("IEND", {})})
        badZlib.insert(badZlib.end(), chunk.begin(), chunk.end());
    png_bytes compression1 = png_ihdr(1, 1, 8, 0);
    // Byte 10 of the IHDR data is the compression method, after 4 bytes each of width and height
    // and 1 byte each of depth and color type.
    compression1[10] = 1;
    // Signature, a palette and IEND, with no IHDR anywhere.
    png_bytes noHeader = png_signature();
    for (const png_bytes& chunk : {PLTE4, png_chunk("IEND", {})})
        noHeader.insert(noHeader.end(), chunk.begin(), chunk.end());
    // The header checksum case flips a bit at byte 29, inside IHDR's CRC at bytes 29 to 32. The
    // two very large images pass the dimension check and fail for lack of storage. The too few
    // rows case declares three rows but gives data for one.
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

// A PNG of random samples, plain or interlaced: each row of each pass filtered with a filter
// that changes from row to row (runs of Paeth rows among them), the image data in stored blocks.
png_bytes random_png(std::uint32_t p_width, std::uint32_t p_height, int p_depth, int p_colorType, int p_interlace,
                     const std::vector<png_bytes>& p_chunks, unsigned p_seed)
{
    // Adam7's seven passes: the first column and row of each pass, then its column and row steps.
    static constexpr std::uint32_t FIRST_COLUMN[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint32_t FIRST_ROW[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint32_t COLUMN_STEP[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr std::uint32_t ROW_STEP[7] = {8, 8, 8, 4, 4, 2, 2};
    // Color type 2 (RGB) has 3 channels, 4 (gray with alpha) 2, 6 (RGBA) 4, and gray and palette
    // 1.
    const int channels = p_colorType == 2 ? 3 : p_colorType == 4 ? 2 : p_colorType == 6 ? 4 : 1;
    const std::size_t bitsPerPixel = static_cast<std::size_t>(channels * p_depth);
    // Below 8 bits per pixel, filters still step back one whole byte, so the pixel width is at
    // least 1.
    const std::size_t pixelBytes = std::max<std::size_t>(1, bitsPerPixel / 8);
    std::mt19937 random(p_seed);
    png_bytes rows;
    for (int pass = 0; pass < (p_interlace != 0 ? 7 : 1); ++pass) {
        const std::uint32_t first = p_interlace != 0 ? FIRST_COLUMN[pass] : 0;
        const std::uint32_t top = p_interlace != 0 ? FIRST_ROW[pass] : 0;
        const std::uint32_t across = p_interlace != 0 ? COLUMN_STEP[pass] : 1;
        const std::uint32_t down = p_interlace != 0 ? ROW_STEP[pass] : 1;
        // A pass can be empty when the image is small: a 1 x 1 image has pixels only in pass 0.
        if (p_width <= first || p_height <= top)
            continue;
        // Pixels across a pass are ceil((width - first) / step), and their bits are rounded up to
        // bytes. For example, width 33 in pass 0 gives (33 + 7) / 8 = 5 pixels, which is 15 bytes
        // for 8-bit RGB.
        const std::size_t rowBytes = ((p_width - first + across - 1) / across * bitsPerPixel + 7) / 8;
        // above starts at zero at each pass, as PNG treats the row before a pass's first row as
        // all zeros.
        png_bytes above(rowBytes, 0), row(rowBytes), filtered(rowBytes);
        // The rows in a pass are ceil((height - top) / step).
        for (std::uint32_t y = 0; y < (p_height - top + down - 1) / down; ++y) {
            for (auto& byte : row)
                byte = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
            // Every filter, then a run of Paeth rows (which the fast reader undoes two at a time).
            const std::uint32_t turn = (y + static_cast<std::uint32_t>(pass)) % 9;
            // Turns 0 to 4 use filters None to Paeth, and turns 5 to 8 use Paeth, so each cycle of
            // nine has five Paeth rows in a row, from turn 4 to turn 8.
            const auto filter = static_cast<std::uint8_t>(turn < 5 ? turn : std::uint32_t{png_filter_paeth});
            filter_png_row(filter, row.data(), above.data(), filtered.data(), rowBytes, pixelBytes);
            rows.push_back(filter);
            rows.insert(rows.end(), filtered.begin(), filtered.end());
            // The next row is filtered against this row's unfiltered bytes.
            above = row;
        }
    }
    return png_file(png_ihdr(p_width, p_height, p_depth, p_colorType, p_interlace), p_chunks, rows);
}

// What a load gave: the simple message, or the bitmap.
struct load_result {
    // Empty when the load succeeded.
    std::string message;
    bitmap image;
};

load_result load_with(png_reader p_reader, const std::string& p_path)
{
    // g_pngReader chooses the reader for the next loads. Only bitmap::error is caught, and the
    // reader is set back to fast_first afterwards, so later loads use it.
    g_pngReader = p_reader;
    load_result result;
    try {
        result.image.create_load(p_path);
    } catch (const bitmap::error& e) {
        result.message = e.i_simpleMessage;
    }
    g_pngReader = png_reader::fast_first;
    return result;
}

// The fast reader and the libspng reader give the same message, or the same bitmap to the byte.
void expect_readers_agree(const std::string& p_path)
{
    const load_result plain = load_with(png_reader::libspng_only, p_path);
    const load_result fast = load_with(png_reader::fast_first, p_path);
    ASSERT_EQ(fast.message, plain.message);
    // When both readers fail with the same message there are no pixels to compare.
    if (!plain.message.empty())
        return;
    const bitmap& a = plain.image;
    const bitmap& b = fast.image;
    ASSERT_EQ(b.bits_per_pixel(), a.bits_per_pixel());
    ASSERT_EQ(b.width(), a.width());
    ASSERT_EQ(b.height(), a.height());
    EXPECT_EQ(b.has_alpha(), a.has_alpha());
    // stride times height covers every stored byte, row padding included.
    EXPECT_EQ(std::memcmp(a.pixel_bytes(), b.pixel_bytes(), static_cast<std::size_t>(a.stride()) * a.height()), 0);
    if (a.bits_per_pixel() <= 8) {
        // An indexed bitmap has 1 << bits entries, for example 256 RGBQUADs at 8 bits.
        EXPECT_EQ(std::memcmp(a.rgbquad_palette(), b.rgbquad_palette(), sizeof(RGBQUAD) << a.bits_per_pixel()), 0);
    }
}

class pngfile_files : public ::testing::Test {
protected:
    scratch_dir i_dir;

    // Files go to the scratch directory, in.png unless another name is given, so each call
    // replaces the file the last call wrote.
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
            // Both messages are reported and the other cases still run.
            ADD_FAILURE() << e.i_simpleMessage << "\n" << e.i_debugMessage;
            continue;
        }
        EXPECT_EQ(b.bits_per_pixel(), c.bits);
        // Every load case is 32 bits exactly when it has alpha.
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
            // The debug message must start with the loader's name (rfind at 0 acts as a prefix
            // test) and name the file; a failed load leaves the bitmap uncreated.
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
        // 13 pixels wide: 2 bytes per row at 1 bit and 7 at 4 bits, so rows end part-way through a
        // byte.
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
            // Alpha is only tried with 32-bit bitmaps.
            if (alpha && bits != 32)
                continue;
            SCOPED_TRACE(std::to_string(bits) + (alpha ? " with alpha" : ""));
            bitmap b;
            b.create(7, 3, bits);
            // Every byte is filled, including the fourth byte of each 32-bit pixel, so a file
            // saved without alpha has nonzero bytes there that must not become transparency.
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
    // Entry i is red i, so a loaded color shows which index it came from.
    for (int i = 0; i < 256; ++i)
        b.rgbquad_palette()[i] = color(static_cast<std::uint8_t>(i), 0, 0).to_rgbquad();
    b.pixel_bytes()[0] = 5;
    b.pixel_bytes()[1] = 6;
    b.pixel_bytes()[2] = 7;
    // Index 6 is the transparent one; pixels 5, 6 and 7 lie on both sides of it.
    b.set_transparent_index(6);
    const std::string path = i_dir.file("transparent.png");
    b.save(path, bitmap::png_file);

    // tRNS holds entries 0..6: all opaque but entry 6.
    const bytes written = read_file(path);
    const png_bytes expected = png_chunk("tRNS", {255, 255, 255, 255, 255, 255, 0});
    // The search covers the whole chunk, CRC included.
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
    // A 1-bit palette has two entries, so index 5 is past it.
    mono.set_transparent_index(5);
    mono.save(path, bitmap::png_file);
    back.destroy();
    back.create_load(path);
    // Still 1 bit: no tRNS made the image 32-bit.
    EXPECT_EQ(back.bits_per_pixel(), 1);
    b.save(i_dir.file("transparent.bmp"), bitmap::bmp_file);
    bitmap bmp;
    bmp.create_load(i_dir.file("transparent.bmp"));
    EXPECT_EQ(bmp.index_at(1, 0), 6);
    // BMP keeps pixel index 6 but does not carry the transparent index, which loads back as -1.
    EXPECT_EQ(bmp.transparent_index(), -1);
}

TEST_F(pngfile_files, copies_keep_alpha_and_transparent_index_and_destroy_clears_them)
{
    bitmap b;
    b.create(1, 1, 32);
    b.set_has_alpha(true);
    b.set_transparent_index(3);
    // The copy keeps both the alpha flag and the transparent index.
    const bitmap copy(b);
    EXPECT_TRUE(copy.has_alpha());
    EXPECT_EQ(copy.transparent_index(), 3);
    b.destroy();
    // After destroy, the alpha flag is false and the index is -1.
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
    // The default level is 6.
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
        // Chunks start after the 8-byte signature. Each is a 4-byte big-endian length, a 4-byte
        // type, the data and a 4-byte CRC, which is why the walk steps by 12 + length.
        for (std::size_t at = 8; at + 12 <= file.size();) {
            const std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                                       std::size_t(file[at + 2]) << 8 | file[at + 3];
            if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT")
                compressed.insert(compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                  file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
            at += 12 + length;
        }
        // 48 rows, each of 1 filter byte and 64 index bytes.
        png_bytes rows(48 * 65);
        uLongf rowsLength = rows.size();
        ASSERT_EQ(uncompress(rows.data(), &rowsLength, compressed.data(), compressed.size()), Z_OK);
        // Inflating must give exactly 48 * 65 bytes.
        ASSERT_EQ(rowsLength, rows.size());
        for (int row = 0; row < 48; ++row)
            EXPECT_EQ(rows[static_cast<std::size_t>(row) * 65], 0) << "row " << row;
    }
    // Stored blocks hold every byte; the highest level packs tightest.
    EXPECT_GT(sizes[0], std::size_t(48 * 65));
    // sizes holds levels 0, 1 and 9 in that order, so this compares level 9 with level 1.
    EXPECT_LT(sizes[2], sizes[1]);
}

// Every color type and depth, with and without tRNS, plain and interlaced, at sizes that leave
// passes empty or rows with bits to spare: the fast reader takes each file and gives what libspng
// gives. A palette image made 32-bit by tRNS with indices beyond its palette goes to libspng.
TEST_F(pngfile_files, the_fast_reader_gives_what_the_libspng_reader_gives)
{
    png_bytes palette;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette.push_back(static_cast<std::uint8_t>(i * 7 + c * 50));
    // A palette of p_entries (libspng refuses more than the depth can index).
    auto plte = [&](int p_entries) {
        return png_chunk("PLTE", png_bytes(palette.begin(), palette.begin() + 3 * p_entries));
    };
    const png_bytes fullPlte = plte(256);
    const png_bytes shortPlte = plte(3);
    // Alpha for the first four palette entries; entries past these stay opaque.
    const png_bytes paletteAlpha = png_chunk("tRNS", {0, 128, 255, 7});
    struct kind {
        int depth;
        int colorType;
        std::vector<png_bytes> chunks;
        // Whether the fast reader is expected to take this kind of file.
        bool fast;
    };
    const std::vector<kind> kinds = {
        {1, 0, {}, true},
        {2, 0, {}, true},
        {4, 0, {}, true},
        {8, 0, {}, true},
        {16, 0, {}, true},
        {1, 0, {png_chunk("tRNS", {0, 1})}, true},
        {2, 0, {png_chunk("tRNS", {0, 2})}, true},
        {4, 0, {png_chunk("tRNS", {0, 0})}, true},
        {8, 0, {png_chunk("tRNS", {0, 0})}, true},
        {16, 0, {png_chunk("tRNS", {0, 0})}, true},
        {8, 2, {}, true},
        {16, 2, {}, true},
        {8, 2, {png_chunk("tRNS", {0, 0, 0, 0, 0, 0})}, true},
        {16, 2, {png_chunk("tRNS", {0, 0, 0, 0, 0, 0})}, true},
        {1, 3, {plte(2)}, true},
        {2, 3, {plte(4)}, true},
        {4, 3, {plte(16)}, true},
        {8, 3, {fullPlte}, true},
        {8, 3, {fullPlte, paletteAlpha}, true},
        {4, 3, {plte(16), paletteAlpha}, true},
        {8, 3, {shortPlte}, true},
        {8, 3, {shortPlte, png_chunk("tRNS", {0, 128})}, false},
        {8, 4, {}, true},
        {16, 4, {}, true},
        {8, 6, {}, true},
        {16, 6, {}, true},
    };
    // Each file gets its own seed, so no two images share samples.
    unsigned seed = 1;
    for (const kind& k : kinds)
        for (int interlace : {0, 1})
            for (const auto& [width, height] : {std::pair<std::uint32_t, std::uint32_t>{1, 1}, {5, 3}, {33, 17}}) {
                SCOPED_TRACE("depth " + std::to_string(k.depth) + ", color type " + std::to_string(k.colorType) + ", " +
                             std::to_string(k.chunks.size()) + " chunks, interlace " + std::to_string(interlace) +
                             ", " + std::to_string(width) + " x " + std::to_string(height));
                const std::string path =
                    write(random_png(width, height, k.depth, k.colorType, interlace, k.chunks, ++seed));
                // g_pngFastLoads is expected to rise by one over the two loads exactly when the
                // fast reader takes the file.
                const int fastLoads = g_pngFastLoads;
                expect_readers_agree(path);
                // The 1 x 1 palette image's one index may lie within the short palette.
                if (width > 1) {
                    EXPECT_EQ(g_pngFastLoads - fastLoads, k.fast ? 1 : 0);
                }
            }
}

// RGB and RGBA rows are turned into the bitmap's byte order several pixels at a time: at every
// width from 1 to 40 (whole steps and leftovers), each pixel keeps its color and alpha, in both
// readers.
TEST_F(pngfile_files, rgb_and_rgba_rows_of_every_width_keep_each_pixel)
{
    auto sample = [](int p_x, int p_y, int p_channel) {
        // Each pixel and channel gets its own value; adding 85 per channel keeps the channels of
        // one pixel apart.
        return static_cast<std::uint8_t>(p_x * 7 + p_y * 31 + p_channel * 85);
    };
    for (int channels : {3, 4})
        for (int width = 1; width <= 40; ++width) {
            SCOPED_TRACE(std::to_string(channels) + " channels, width " + std::to_string(width));
            const int height = 3;
            png_bytes rows;
            for (int y = 0; y < height; ++y) {
                // With filter None, the samples are stored as they are.
                rows.push_back(png_filter_none);
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < channels; ++c)
                        rows.push_back(sample(x, y, c));
            }
            const std::string path = write(
                png_file(png_ihdr(static_cast<std::uint32_t>(width), height, 8, channels == 3 ? 2 : 6), {}, rows));
            for (png_reader reader : {png_reader::fast_first, png_reader::libspng_only}) {
                const load_result loaded = load_with(reader, path);
                // Both readers must load without error and give the same colors and alpha.
                ASSERT_EQ(loaded.message, "");
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        ASSERT_EQ(loaded.image.color_at(x, y), color(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)))
                            << x << "," << y;
                        if (channels == 4) {
                            ASSERT_EQ(alpha_at(loaded.image, x, y), sample(x, y, 3)) << x << "," << y;
                        }
                    }
            }
        }
}

// Images of 1 MiB of image data and more are undone on two threads, the left and right halves of
// the rows apart: every color type whose pixels are whole bytes, at widths that split rows
// unevenly, gives what libspng gives, and the fast reader takes it.
TEST_F(pngfile_files, large_images_read_on_two_threads_give_what_the_libspng_reader_gives)
{
    const struct {
        int depth;
        int colorType;
        std::uint32_t width;
        std::uint32_t height;
    } kinds[] = {
        {8, 0, 1201, 900}, {16, 0, 601, 900}, {8, 2, 1001, 400}, {16, 2, 501, 400}, {8, 4, 1201, 450},
        {16, 4, 301, 900}, {8, 6, 1001, 300}, {16, 6, 301, 500}, {8, 3, 1201, 900},
    };
    png_bytes palette;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette.push_back(static_cast<std::uint8_t>(i * 5 + c * 70));
    unsigned seed = 100;
    for (const auto& k : kinds)
        for (bool transparent : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(k.depth) + ", color type " + std::to_string(k.colorType) +
                         (transparent ? ", tRNS" : ""));
            std::vector<png_bytes> chunks;
            if (k.colorType == 3)
                chunks.push_back(png_chunk("PLTE", palette));
            // tRNS is added only for gray, RGB and palette images; the types with an alpha channel
            // take none.
            if (transparent && (k.colorType == 0 || k.colorType == 2 || k.colorType == 3))
                chunks.push_back(png_chunk("tRNS", k.colorType == 0   ? png_bytes{0, 9}
                                                   : k.colorType == 2 ? png_bytes{0, 9, 0, 8, 0, 7}
                                                                      : png_bytes{0, 128, 255, 7}));
            const std::string path = write(random_png(k.width, k.height, k.depth, k.colorType, 0, chunks, ++seed));
            const int fastLoads = g_pngFastLoads;
            expect_readers_agree(path);
            // Every one of these large files must be taken by the fast reader.
            EXPECT_EQ(g_pngFastLoads - fastLoads, 1);
        }
}

// Damaged files, the hostile corpus, and what comes after the image data: the same messages, or
// the same pixels, from both readers.
TEST_F(pngfile_files, the_fast_reader_gives_the_libspng_readers_messages)
{
    const png_bytes rgb = rgb_2x1();
    // IEND is the last 12 bytes, and before_iend slips a chunk in just before it.
    const std::size_t iend = rgb.size() - 12;
    auto before_iend = [&](const png_bytes& p_chunk) {
        png_bytes file(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(iend));
        file.insert(file.end(), p_chunk.begin(), p_chunk.end());
        file.insert(file.end(), rgb.begin() + static_cast<std::ptrdiff_t>(iend), rgb.end());
        return file;
    };
    std::vector<std::pair<std::string, png_bytes>> files;
    // Every error case and every load case is also read by both readers.
    for (const error_case& c : error_cases())
        files.emplace_back(c.name, c.file);
    for (const load_case& c : load_cases())
        files.emplace_back(c.name, c.file);
    files.emplace_back("text after the image data", before_iend(png_chunk("tEXt", {'k', 0, 'v'})));
    files.emplace_back("damaged text after the image data", before_iend(png_chunk("tEXt", {'k', 0, 'v'}, 1)));
    files.emplace_back("palette after the image data", before_iend(png_chunk("PLTE", {1, 2, 3})));
    // An upper-case first letter makes ABCD a critical chunk that neither reader knows.
    files.emplace_back("unknown critical chunk after the image data", before_iend(png_chunk("ABCD", {1})));
    // A second IDAT with another chunk between it and the first.
    files.emplace_back("image data after other chunks", before_iend(png_chunk("IDAT", {1, 2})));
    // The last byte of IEND's CRC is set to 0.
    files.emplace_back("IEND with a wrong CRC", with_byte(rgb, rgb.size() - 1, 0));
    files.emplace_back("cut inside the IEND CRC", png_bytes(rgb.begin(), rgb.end() - 2));
    // 5 bytes into the chunk after IDAT is inside IEND's type field.
    files.emplace_back("cut inside the chunk after the image data",
                       png_bytes(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(iend) + 5));
    png_bytes adler = rgb;
    adler[iend - 4 - 1] ^= 1;  // the last Adler-32 byte, in the IDAT data before its CRC
    files.emplace_back("wrong Adler-32", adler);
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        expect_readers_agree(write(file));
    }
    // Only names ending in .png in the hostile folder are read, and for those only agreement
    // between the readers is checked.
    for (const std::string& name : folder_entries(data_file("hostile")))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            SCOPED_TRACE(name);
            expect_readers_agree(data_file("hostile/" + name));
        }
}

// From 1 MiB of image data the writer compresses two pieces at once, joined into one stream:
// libspng reads the file with the same pixels, and the fast reader takes it.
TEST_F(pngfile_files, large_images_are_written_in_pieces_that_both_readers_read)
{
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        bitmap b;
        // 1200 x 1000 at 8 bits holds 1200000 pixel bytes and 700 x 1000 at 24 bits 2100000, both
        // past 1 MiB.
        b.create(bits == 8 ? 1200 : 700, 1000, bits);
        std::mt19937 random(bits);
        for (int y = 0; y < b.height(); ++y)
            for (int i = 0; i < b.stride(); ++i)
                b.pixel_bytes()[y * b.stride() + i] =
                    static_cast<std::uint8_t>(random() % 8 == 0 ? random() : (i / 5 + y / 3) * 3);
        // Only the 8-bit bitmap has a palette; the loop condition stops at once for 24 bits.
        for (int i = 0; i < 256 && bits == 8; ++i)
            b.rgbquad_palette()[i] =
                color(static_cast<std::uint8_t>(i), 3, static_cast<std::uint8_t>(255 - i)).to_rgbquad();
        const std::string path = i_dir.file("large.png");
        b.save(path, bitmap::png_file);
        const int fastLoads = g_pngFastLoads;
        const load_result plain = load_with(png_reader::libspng_only, path);
        ASSERT_EQ(plain.message, "");
        // Every seventh row is compared in full against the bitmap that was saved.
        for (int y = 0; y < b.height(); y += 7)
            for (int x = 0; x < b.width(); ++x)
                ASSERT_EQ(plain.image.color_at(x, y), b.color_at(x, y)) << x << "," << y;
        expect_readers_agree(path);
        // The file written in pieces must also be taken by the fast reader.
        EXPECT_EQ(g_pngFastLoads - fastLoads, 1);
    }
}
