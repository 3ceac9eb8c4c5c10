// Loads every file of the hostile-input corpus (tests/data/hostile, written by make_hostile.py)
// and checks the documented error or the documented zero-filled result.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "bitmap.h"
#include "paletteloader.h"
#include "test_support.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::palette;
using vendrix::paletteloader;
using vendrix::RGBQUAD;

namespace {

// Each message is compared as a whole string with the error's simple message, so a change of
// wording or spacing in the loader fails these cases; the double spaces in the last two are part
// of the text.
const std::string NOT_KNOWN = "Not a known file type.";
const std::string UNSUPPORTED = "Unsupported bitmap.";
const std::string BAD_DIMENSIONS = "Bad bitmap dimensions.";
const std::string BAD_BITS = "Bad bitmap bit color count.";
const std::string COMPRESSED = "Compressed bitmaps unsupported.";
const std::string NO_STORAGE = "Failed to create the DIB section for the bitmap.";
const std::string INVALID_SIZE = "Invalid dimensions.  Both width and height must be greater than zero.";
const std::string INVALID_DEPTH = "Invalid color depth.  Bits per pixel must be either 1, 4, 8, 16, 24, or 32.";
// Stands for "Failed to determine the file type for <path>.".
const std::string UNKNOWN_PALETTE = "<unknown palette type>";
const std::string RIFF_VERSION = "This Microsoft Palette version is unknown.";
const std::string PNG_ENDS_EARLY = "PNG file ends early.";
const std::string PNG_DIMENSIONS = "Bad PNG dimensions.";
const std::string PNG_DEPTH = "Bad PNG bit depth or color type.";
const std::string PNG_COMPRESSED = "Bad PNG compressed data.";
const std::string PNG_DAMAGED = "Damaged PNG file.";
const std::string NO_PNG_PALETTE = "The PNG file has no palette.";

// Drops rgbReserved so that a palette slot compares as a color alone.
color rgb_of(const RGBQUAD& p_entry)
{
    return color(p_entry.rgbRed, p_entry.rgbGreen, p_entry.rgbBlue);
}

// Every palette entry from p_first to p_last (inclusive) is p_expected.
void expect_entries(const palette& p_palette, int p_first, int p_last, const color& p_expected)
{
    // Both ends are included: expect_entries(p, 16, 255, c) checks 240 entries.
    for (int i = p_first; i <= p_last; ++i)
        EXPECT_EQ(p_palette.i_colors[i], p_expected) << "entry " << i;
}

// An empty error means the load must succeed and check then runs. A non-empty error means the load
// must throw that message, and check is left empty and never called.
struct image_case {
    const char* file;
    std::string error;                         // simple message; empty when the file loads
    std::function<void(const bitmap&)> check;  // what a loaded file must hold
};

// Every file named here must exist under tests/data/hostile, and every file there must be named in
// this table or in PALETTE_CASES.
const image_case IMAGE_CASES[] = {
    // BMP cut short: missing bytes are zero and the check that meets them decides.
    {"bmp_cut_after_14_bytes.bmp", UNSUPPORTED, {}},
    {"bmp_cut_inside_palette.bmp", "",
     [](const bitmap& b) {
         // RGBQUAD stores blue, green, red, reserved, so the two bytes present of entry 2 are its
         // blue 0x70 and green 0x80, and its red comes out 0.
         const RGBQUAD* p = b.rgbquad_palette();
         EXPECT_EQ(rgb_of(p[0]), color(10, 20, 30));
         EXPECT_EQ(rgb_of(p[1]), color(40, 50, 60));
         EXPECT_EQ(rgb_of(p[2]), color(0, 0x80, 0x70));  // half an entry, the rest zero
         for (int i = 3; i < 256; ++i)
             EXPECT_EQ(rgb_of(p[i]), color(0, 0, 0)) << i;
         // The pixel bytes lie past the end and read as zero, so pixel (0,0) takes index 0 and the
         // color of entry 0.
         EXPECT_EQ(b.color_at(0, 0), color(10, 20, 30));
     }},
    {"bmp_cut_mid_row.bmp", "",
     [](const bitmap& b) {
         // Rows are stored bottom-up, so the one row the file partly holds is y 1. Its second
         // pixel got only two of its three bytes, and the missing byte, its red, reads as zero.
         EXPECT_EQ(b.color_at(0, 1), color(3, 2, 1));
         EXPECT_EQ(b.color_at(1, 1), color(0, 5, 4));
         for (int x = 2; x < 4; ++x)
             EXPECT_EQ(b.color_at(x, 1), color(0, 0, 0));
         for (int x = 0; x < 4; ++x)
             EXPECT_EQ(b.color_at(x, 0), color(0, 0, 0));
     }},
    // The palette lies 4 GiB into the file; a wrapped offset would read the 200s at offset 13.
    {"bmp_info_size_ffffffff.bmp", "",
     [](const bitmap& b) {
         for (int i = 0; i < 256; ++i)
             EXPECT_EQ(rgb_of(b.rgbquad_palette()[i]), color(0, 0, 0)) << i;
     }},
    {"bmp_info_size_39.bmp", UNSUPPORTED, {}},
    {"bmp_height_0.bmp", BAD_DIMENSIONS, {}},
    {"bmp_height_negative.bmp", "",
     [](const bitmap& b) {
         // A negative height is taken as a top-down image of that many rows, so the first stored
         // pixel appears at y 0.
         EXPECT_EQ(b.height(), 2);
         EXPECT_EQ(b.color_at(0, 0), color(3, 2, 1));
         EXPECT_EQ(b.color_at(0, 1), color(6, 5, 4));
     }},
    // Only the rows the file holds move to the bottom of memory; the rest stays zero.
    {"bmp_topdown_huge_height_short_file.bmp", "",
     [](const bitmap& b) {
         // ASSERT ends the case if the height differs, so index_at never reaches row 65535 of a
         // shorter bitmap.
         ASSERT_EQ(b.height(), 65536);
         EXPECT_EQ(b.index_at(0, 0), 1);
         // Only five pixels of the top row are in the file: x 4 holds 5, and x 5 is already zero.
         EXPECT_EQ(b.index_at(4, 0), 5);
         EXPECT_EQ(b.index_at(5, 0), 0);
         EXPECT_EQ(b.index_at(0, 1), 0);
         EXPECT_EQ(b.index_at(4095, 65535), 0);
     }},
    {"bmp_height_int_min.bmp", BAD_DIMENSIONS, {}},
    {"bmp_width_7fffffff_32bit.bmp", NO_STORAGE, {}},
    {"bmp_65536x65536_24bit.bmp", NO_STORAGE, {}},
    {"bmp_offbits_past_end.bmp", "",
     [](const bitmap& b) {
         // The pixel data would start past the end, so every pixel reads as zero.
         for (int y = 0; y < 2; ++y)
             for (int x = 0; x < 2; ++x)
                 EXPECT_EQ(b.color_at(x, y), color(0, 0, 0));
     }},
    {"bmp_offbits_inside_header.bmp", "", [](const bitmap& b) { EXPECT_EQ(b.color_at(0, 0), color(0, 0, 10)); }},
    {"bmp_bits_0.bmp", BAD_BITS, {}},
    {"bmp_bits_2.bmp", BAD_BITS, {}},
    {"bmp_bits_3.bmp", BAD_BITS, {}},
    {"bmp_bits_64.bmp", BAD_BITS, {}},
    {"bmp_bits_65535.bmp", BAD_BITS, {}},
    {"bmp_rle8_hostile_stream.bmp", COMPRESSED, {}},
    {"bmp_compression_ffffffff.bmp", COMPRESSED, {}},
    // Index 255 with two colors in the file: entry 255 lies beyond the file and is black.
    {"bmp_clrused_2_index_255.bmp", "",
     [](const bitmap& b) {
         // The stated count is kept even though the palette is read as 256 slots.
         EXPECT_EQ(b.info_header().biClrUsed, 2u);
         EXPECT_EQ(b.index_at(0, 0), 255);
         EXPECT_EQ(b.color_at(0, 0), color(0, 0, 0));
         EXPECT_EQ(b.color_at(1, 0), color(40, 50, 60));
         // With 256 slots read, slot 2 overlaps the pixel bytes: 255 and 1 land in blue and green,
         // so red, green, blue are 0, 1, 255.
         EXPECT_EQ(rgb_of(b.rgbquad_palette()[2]), color(0, 1, 255));  // the pixel bytes
     }},

    // PCX.
    {"pcx_header_only.pcx", "",
     [](const bitmap& b) {
         // A file that holds only a header still gives a bitmap of its stated size, all index 0
         // with a black palette.
         EXPECT_EQ(b.width(), 4);
         EXPECT_EQ(b.height(), 2);
         for (int y = 0; y < 2; ++y)
             for (int x = 0; x < 4; ++x)
                 EXPECT_EQ(b.index_at(x, y), 0);
         EXPECT_EQ(rgb_of(b.rgbquad_palette()[0]), color(0, 0, 0));
     }},
    {"pcx_xmax_below_xmin.pcx", INVALID_SIZE, {}},
    {"pcx_65536x65536_4planes.pcx", NO_STORAGE, {}},
    {"pcx_bytes_per_line_1_width_1000.pcx", "",
     [](const bitmap& b) {
         EXPECT_EQ(b.width(), 1000);
         EXPECT_EQ(b.index_at(0, 0), 3);
         EXPECT_EQ(b.index_at(999, 0), 3);
     }},
    {"pcx_bytes_per_line_65535_width_1.pcx", "",
     [](const bitmap& b) {
         // The 65534 bytes after each line's first byte are skipped, so the second line's 9 lands
         // in row 1 and not in row 0.
         EXPECT_EQ(b.index_at(0, 0), 7);
         EXPECT_EQ(b.index_at(0, 1), 9);
     }},
    {"pcx_run_count_0.pcx", "",
     [](const bitmap& b) {
         for (int x = 0; x < 4; ++x)
             EXPECT_EQ(b.index_at(x, 0), x + 1);
     }},
    {"pcx_run_at_last_pixel.pcx", "",
     [](const bitmap& b) {
         // The run that ends row 0 stops at x 3; row 1 still holds its own 7 and 9.
         EXPECT_EQ(b.index_at(3, 0), 4);
         EXPECT_EQ(b.index_at(2, 1), 7);
         EXPECT_EQ(b.index_at(3, 1), 9);
     }},
    {"pcx_planes_0_bits_1.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_0_bits_4.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_0_bits_8.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_2_bits_1.pcx", INVALID_DEPTH, {}},
    // Two planes of 4 bits combine into 8-bit indices, plane 0 in the low nibble.
    {"pcx_planes_2_bits_4.pcx", "",
     [](const bitmap& b) {
         EXPECT_EQ(b.bits_per_pixel(), 8);
         EXPECT_EQ(b.index_at(0, 0), 0x55);
         EXPECT_EQ(b.index_at(1, 0), 0xAA);
     }},
    {"pcx_planes_2_bits_8.pcx", "",
     [](const bitmap& b) {
         EXPECT_EQ(b.bits_per_pixel(), 16);
         // As 5-5-5, the word 0x5A5A has fields 22, 18 and 26, each shifted left by three: 176,
         // 144 and 208.
         EXPECT_EQ(b.color_at(0, 0), color(176, 144, 208));  // the word 0x5A5A
     }},
    {"pcx_planes_9_bits_1.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_9_bits_4.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_9_bits_8.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_255_bits_1.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_255_bits_4.pcx", INVALID_DEPTH, {}},
    {"pcx_planes_255_bits_8.pcx", INVALID_DEPTH, {}},
    {"pcx_24bit_byte769_from_end_is_12.pcx", "",
     [](const bitmap& b) {
         // In a 24-bit image, a 12 in the place where 8-bit files mark an appended palette stays
         // pixel data: it is the red of pixel (0,0).
         EXPECT_EQ(b.bits_per_pixel(), 24);
         EXPECT_EQ(b.color_at(0, 0), color(12, 1, 2));
     }},
    {"pcx_8bit_shorter_than_769.pcx", "",
     [](const bitmap& b) {
         // A file too short to hold the 769-byte palette tail keeps its pixel index 12, and its
         // palette stays all black.
         EXPECT_EQ(b.index_at(1, 0), 12);
         for (int i = 0; i < 256; ++i)
             EXPECT_EQ(rgb_of(b.rgbquad_palette()[i]), color(0, 0, 0)) << i;
     }},

    // PNG.
    {"png_signature_only.png", PNG_ENDS_EARLY, {}},
    {"png_signature_byte_7_wrong.png", "Not a valid PNG file.", {}},
    {"png_ihdr_crc_wrong.png", "Bad PNG chunk checksum.", {}},
    {"png_width_0.png", PNG_DIMENSIONS, {}},
    {"png_height_80000000.png", PNG_DIMENSIONS, {}},
    {"png_width_7fffffff_rgba16.png", NO_STORAGE, {}},
    {"png_65536x65536_gray1.png", NO_STORAGE, {}},
    {"png_bit_depth_3.png", PNG_DEPTH, {}},
    {"png_color_type_7.png", PNG_DEPTH, {}},
    {"png_palette_missing.png", "PNG palette missing.", {}},
    {"png_plte_300_entries.png", PNG_DAMAGED, {}},
    {"png_filter_type_9.png", "Bad PNG row filter.", {}},
    {"png_zlib_garbage.png", PNG_COMPRESSED, {}},
    {"png_idat_cut.png", PNG_ENDS_EARLY, {}},
    {"png_chunk_length_7fffffff.png", PNG_ENDS_EARLY, {}},
    {"png_16384x16384_interlaced_short.png", PNG_COMPRESSED, {}},
    {"png_iccp_64mib_zeros.png", PNG_DAMAGED, {}},
    {"png_interlaced_3x3_gray2_one_byte_idats.png", "",
     [](const bitmap& b) {
         // The 2-bit grey image is held as 4 bits per pixel with a grey palette. The expected grid
         // checks that the pixels sent in each interlace pass end up in their places, even with
         // IDAT data split into single bytes.
         ASSERT_EQ(b.bits_per_pixel(), 4);
         const int expected[3][3] = {{1, 1, 2}, {3, 0, 0}, {3, 1, 0}};
         for (int y = 0; y < 3; ++y)
             for (int x = 0; x < 3; ++x)
                 EXPECT_EQ(b.index_at(x, y), expected[y][x]) << x << "," << y;
         // The grey levels of 2 bits are 0, 85, 170 and 255, so level 2 is 170.
         EXPECT_EQ(rgb_of(b.rgbquad_palette()[2]), color(170, 170, 170));
     }},
    // A tRNS longer than the palette is dropped as invalid: the image stays indexed.
    {"png_trns_longer_than_palette.png", "",
     [](const bitmap& b) {
         EXPECT_EQ(b.bits_per_pixel(), 8);
         EXPECT_FALSE(b.has_alpha());
     }},
    {"png_index_beyond_palette.png", "",
     [](const bitmap& b) {
         // Index 7 is kept though the palette is shorter, and it shows black; index 1 shows its
         // palette entry (4, 5, 6).
         EXPECT_EQ(b.index_at(0, 0), 7);
         EXPECT_EQ(b.color_at(0, 0), color(0, 0, 0));
         EXPECT_EQ(b.color_at(1, 0), color(4, 5, 6));
     }},

    // Tiny files.
    {"size_0.bin", NOT_KNOWN, {}},
    {"size_1_byte_10.bin", NOT_KNOWN, {}},
    {"size_2_bm.bin", UNSUPPORTED, {}},
    {"size_767.bin", NOT_KNOWN, {}},
};

// Same rules as image_case, for paletteloader. UNKNOWN_PALETTE stands for a message that holds the
// file's path, and the test body builds that message.
struct palette_case {
    const char* file;
    std::string error;  // simple message; empty when the file loads
    std::function<void(const palette&)> check;
};

const palette_case PALETTE_CASES[] = {
    {"jasc_lf_only.pal", UNKNOWN_PALETTE, {}},
    {"jasc_count_300.pal", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[0], color(1, 2, 3));
         expect_entries(p, 1, 255, color(4, 5, 6));  // lines the file lacks repeat the last one
     }},
    {"jasc_count_minus5.pal", "", [](const palette& p) { expect_entries(p, 0, 255, color(0, 0, 0)); }},
    {"jasc_count_20_digits.pal", "", [](const palette& p) { expect_entries(p, 0, 255, color(1, 2, 3)); }},
    {"jasc_components_beyond_int.pal", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[0], color(255, 0, 255));
         EXPECT_EQ(p.i_colors[1], color(0, 255, 7));
         expect_entries(p, 2, 255, color(0, 0, 0));
     }},
    {"jasc_line_10000_chars.pal", "",
     [](const palette& p) {
         expect_entries(p, 0, 2, color(7, 8, 9));  // nothing is read after the cut line
         expect_entries(p, 3, 255, color(0, 0, 0));
     }},
    {"jasc_ends_early.pal", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[0], color(10, 20, 30));
         expect_entries(p, 1, 15, color(40, 50, 30));
         expect_entries(p, 16, 255, color(0, 0, 0));
     }},
    {"riff_no_version.pal", RIFF_VERSION, {}},
    {"riff_count_4096.pal", "", [](const palette& p) { expect_entries(p, 0, 255, color(9, 8, 7)); }},
    {"riff_truncated_body.pal", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[0], color(1, 2, 3));
         EXPECT_EQ(p.i_colors[1], color(4, 5, 6));
         // The body stops inside entry 2, so its blue is zero, and the entries after it stay
         // black.
         EXPECT_EQ(p.i_colors[2], color(7, 8, 0));
         expect_entries(p, 3, 255, color(0, 0, 0));
     }},
    {"size_0.bin", UNKNOWN_PALETTE, {}},
    // One byte 10 is a PCX; its header map lies beyond the end and reads as 255.
    {"size_1_byte_10.bin", "",
     [](const palette& p) {
         expect_entries(p, 0, 15, color(255, 255, 255));
         expect_entries(p, 16, 255, color(0, 0, 0));
     }},
    {"size_2_bm.bin", UNSUPPORTED, {}},
    {"size_767.bin", UNKNOWN_PALETTE, {}},
    {"size_768.act", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[0], color(1, 8, 15));
         EXPECT_EQ(p.i_colors[255], color((765 * 7 + 1) & 0xFF, (766 * 7 + 1) & 0xFF, (767 * 7 + 1) & 0xFF));
     }},
    // 769 bytes starting with 10: a PCX without a trailer (byte 0 is not 12), so the header map.
    {"size_769_byte_10.bin", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[0], color(106, 113, 120));
         expect_entries(p, 16, 255, color(0, 0, 0));
     }},
    {"size_772_act_with_count.bin", UNKNOWN_PALETTE, {}},
    // "BM" wins over the size: its bytes are read as BMP headers.
    {"size_768_starts_bm.act", BAD_BITS, {}},
    // A first byte of 10 does not make a 768-byte file a PCX.
    {"size_768_starts_10.act", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[0], color(10, 1, 2));
         EXPECT_EQ(p.i_colors[255], color(253, 254, 255));
     }},
    // Palettes of today's tools.
    {"gpl_line_5000_chars.gpl", "Bad color line in the GIMP palette.", {}},
    {"gpl_component_256.gpl", "Bad color line in the GIMP palette.", {}},
    {"hex_300_lines.hex", "",
     [](const palette& p) {
         // Line i holds i times 0x010203. Only the first 256 of the 300 lines fill entries, so
         // entry 255 is 0x010100FD: red 1, green 0, blue 253.
         EXPECT_EQ(p.i_colors[1], color(1, 2, 3));
         EXPECT_EQ(p.i_colors[255],
                   color((255 * 0x010203 >> 16) & 0xFF, (255 * 0x010203 >> 8) & 0xFF, (255 * 0x010203) & 0xFF));
     }},
    // Byte 0 is a line feed (10): a PCX, whose header map is the text at bytes 16 to 63.
    {"hex_starts_with_lf.hex", "",
     [](const palette& p) {
         // Entry 0 takes the characters at bytes 16 to 18 as its red, green and blue.
         EXPECT_EQ(p.i_colors[0], color('f', '0', '0'));
         expect_entries(p, 16, 255, color(0, 0, 0));
     }},
    {"paintnet_nul_bytes.txt", "Bad color line in the Paint.NET palette.", {}},
    {"png_palette_missing.png", NO_PNG_PALETTE, {}},
    {"png_plte_300_entries.png", PNG_DAMAGED, {}},
    {"png_signature_byte_7_wrong.png", "Not a valid PNG file.", {}},
    {"png_index_beyond_palette.png", "",
     [](const palette& p) {
         EXPECT_EQ(p.i_colors[1], color(4, 5, 6));
         expect_entries(p, 2, 255, color(0, 0, 0));
     }},

    // Image files read as palettes.
    {"bmp_cut_after_14_bytes.bmp", UNSUPPORTED, {}},
    {"bmp_info_size_ffffffff.bmp", "", [](const palette& p) { expect_entries(p, 0, 255, color(0, 0, 0)); }},
    {"bmp_bits_65535.bmp", BAD_BITS, {}},
    {"bmp_clrused_2_index_255.bmp", "",
     [](const palette& p) {
         // Only the two colors in the file fill entries; entry 255 stays black.
         EXPECT_EQ(p.i_colors[1], color(40, 50, 60));
         EXPECT_EQ(p.i_colors[255], color(0, 0, 0));
     }},
};

}  // namespace

TEST(hostileinputs, images_give_the_documented_error_or_zero_filled_result)
{
    for (const image_case& c : IMAGE_CASES) {
        // Each failure names the file being checked.
        SCOPED_TRACE(c.file);
        const std::string path = vendrix_test::data_file(std::string("hostile/") + c.file);
        // ASSERT ends the whole test at the first missing file, so the later cases do not run.
        ASSERT_TRUE(std::filesystem::exists(path));
        bitmap b;
        try {
            b.create_load(path);
        } catch (const bitmap::error& e) {
            EXPECT_EQ(e.i_simpleMessage, c.error);
            // A failed load must leave the bitmap uncreated, with no pixel storage.
            EXPECT_EQ(e.i_errorCode, bitmap::error::failed);
            EXPECT_FALSE(b.is_created());
            EXPECT_EQ(b.pixel_bytes(), nullptr);
            continue;
        }
        // If a file meant to fail loads, the case fails here, before check runs; check is empty
        // for such cases.
        ASSERT_EQ(c.error, "") << "loaded instead of failing";
        ASSERT_TRUE(b.is_created());
        c.check(b);
    }
}

TEST(hostileinputs, palette_files_give_the_documented_error_or_zero_filled_result)
{
    for (const palette_case& c : PALETTE_CASES) {
        SCOPED_TRACE(c.file);
        const std::string path = vendrix_test::data_file(std::string("hostile/") + c.file);
        ASSERT_TRUE(std::filesystem::exists(path));
        paletteloader loader;
        try {
            // The palette is a reference into loader, which lives until the end of this loop pass,
            // so check reads it before the loader is destroyed.
            const palette& loaded = loader.load_from(path);
            ASSERT_EQ(c.error, "") << "loaded instead of failing";
            c.check(loaded);
        } catch (const paletteloader::error& e) {
            EXPECT_EQ(e.i_errorCode, paletteloader::error::failed);
            const std::string expected =
                c.error == UNKNOWN_PALETTE ? "Failed to determine the file type for " + path + "." : c.error;
            EXPECT_EQ(e.i_simpleMessage, expected);
        }
    }
}

// Every file in the folder is named in a table (the generator and the tables stay in step).
TEST(hostileinputs, every_corpus_file_is_in_a_table)
{
    std::set<std::string> named;
    for (const image_case& c : IMAGE_CASES)
        named.insert(c.file);
    for (const palette_case& c : PALETTE_CASES)
        named.insert(c.file);
    const std::filesystem::path folder = vendrix_test::data_file("hostile");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The generator script and the README live in the folder but are not corpus files.
        if (name == "README.md" || name == "make_hostile.py")
            continue;
        ++files;
        EXPECT_TRUE(named.count(name)) << name << " is not checked by any table";
    }
    // Guards against an empty or wrong folder, where the loop would find nothing to check and
    // pass.
    EXPECT_GT(files, 0);
}
