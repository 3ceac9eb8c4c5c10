// Tests of palette file loading.
#include "paletteloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_builder.h"
#include "test_support.h"

using namespace vendrix;
using vendrix_test::bytes;
using vendrix_test::put16;
using vendrix_test::put32;

namespace {

// load_from returns a reference into the loader, as the reused-loader test shows, so this copies
// the palette out before the local loader goes away.
palette load(const std::string& p_path)
{
    paletteloader loader;
    return loader.load_from(p_path);
}

// Loads p_path and returns the error it must raise.
paletteloader::error load_error(const std::string& p_path)
{
    paletteloader loader;
    try {
        loader.load_from(p_path);
    } catch (const paletteloader::error& e) {
        return e;
    }
    // Reached only when nothing was thrown. The failure is recorded and a placeholder with the
    // failed code and empty messages is returned, so the caller's message checks fail too.
    ADD_FAILURE() << p_path << " loaded without error";
    return paletteloader::error(paletteloader::error::failed, "", "");
}

void expect_color(const palette& p_palette, int p_index, int p_red, int p_green, int p_blue)
{
    const color& c = p_palette.i_colors[p_index];
    EXPECT_EQ(color(p_red, p_green, p_blue), c)
        << "entry " << p_index << " is (" << int(c.i_red) << ", " << int(c.i_green) << ", " << int(c.i_blue) << ")";
}

// Checks every entry from p_first to the end; with p_first equal to palette::NUM_ENTRIES it checks
// nothing.
void expect_black_from(const palette& p_palette, int p_first)
{
    for (int i = p_first; i < palette::NUM_ENTRIES; ++i)
        expect_color(p_palette, i, 0, 0, 0);
}

// A BMP file: 14-byte file header, a header of p_headerSize bytes (the first 40 laid out as
// BITMAPINFOHEADER), then p_entries color-table entries where entry i is (red i, green 2i, blue 3i).
bytes make_bmp(int p_bitCount, int p_entries, std::uint32_t p_headerSize = 40, std::uint32_t p_clrUsed = 0)
{
    bytes b = {'B', 'M'};
    // File size and both reserved words are zero. The next field, the offset of the pixel data,
    // points just past the color table.
    put32(b, 0);
    put32(b, 0);
    put32(b, 14 + p_headerSize + 4 * p_entries);
    // The info header begins with its own size, which decides where the table starts; width,
    // height and planes are all 1.
    put32(b, p_headerSize);
    put32(b, 1);
    put32(b, 1);
    put16(b, 1);
    put16(b, p_bitCount);
    put32(b, 0);
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    // Colors-used is written only here; the four-bit fixture shows the reader ignores it.
    put32(b, p_clrUsed);
    put32(b, 0);
    // Header bytes past the 40 written ones exist only when p_headerSize is larger. They are
    // filled with 0xEE so that reading them as colors would show.
    b.resize(14 + p_headerSize, 0xEE);  // extension of a larger header: not colors
    for (int i = 0; i < p_entries; ++i) {
        // Each entry is stored blue, green, red, reserved, the BMP color-table order, so entry i
        // reads back as (i, 2i, 3i) with each component cut to a byte: entry 100 has blue 300 &
        // 255 = 44.
        b.push_back(static_cast<std::uint8_t>(3 * i));
        b.push_back(static_cast<std::uint8_t>(2 * i));
        b.push_back(static_cast<std::uint8_t>(i));
        b.push_back(0x55);
    }
    return b;
}

// A RIFF palette with the given version and count, followed by p_entries entries
// (red i, green 255 - i, blue 7, flags 0xAA).
bytes make_riff(int p_version, int p_count, int p_entries)
{
    bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size counts "PAL ", the 8-byte data chunk header, the version and count words and
    // the declared entries; the data chunk size counts the last two. Both follow p_count, so
    // p_entries can make the file shorter or longer than stated.
    put32(b, 4 + 8 + 4 + 4 * p_count);
    b.insert(b.end(), {'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'});
    put32(b, 4 + 4 * p_count);
    put16(b, p_version);
    put16(b, p_count);
    for (int i = 0; i < p_entries; ++i)
        b.insert(b.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7, 0xAA});
    return b;
}

bytes make_act()
{
    // 768 bytes of bare RGB triples with no header; green is i ^ 0x5A so the components of an
    // entry differ.
    bytes b;
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i ^ 0x5A), 200});
    return b;
}

std::string jasc(const std::vector<std::string>& p_lines)
{
    std::string text;
    for (const std::string& line : p_lines)
        text += line + "\r\n";
    return text;
}

class paletteloader_files : public ::testing::Test {
protected:
    // Writes the bytes to a file in the scratch directory and returns its path; the string
    // overload copies each character as one byte.
    std::string put(const std::string& p_name, const bytes& p_bytes)
    {
        const std::string path = i_dir.file(p_name);
        vendrix_test::write_file(path, p_bytes);
        return path;
    }
    std::string put(const std::string& p_name, const std::string& p_text)
    {
        return put(p_name, bytes(p_text.begin(), p_text.end()));
    }

    vendrix_test::scratch_dir i_dir;
};

TEST_F(paletteloader_files, missing_file_fails_to_open)
{
    const std::string path = i_dir.file("absent.pal");
    const paletteloader::error e = load_error(path);
    // A file that cannot be opened gets open_failed, while every other failure in these tests gets
    // failed.
    EXPECT_EQ(paletteloader::error::open_failed, e.i_errorCode);
    EXPECT_EQ("Failed to open the file " + path + ".", e.i_simpleMessage);
    // clang-format off
    EXPECT_EQ("paletteloader::load_from\n"
              "\tFailed to open the input file.\n"
              "\tFilename: " + path + "\n"
              "\tUnable to load from this file.\n",
              e.i_debugMessage);
    // clang-format on
}

TEST_F(paletteloader_files, files_no_test_accepts_fail_with_the_type_error)
{
    bytes actWithCount = make_act();
    // The Adobe table matches only at exactly 768 bytes: both the 772-byte variant with count and
    // transparent index and a 767-byte table fall through every test.
    actWithCount[0] = 1;
    put16(actWithCount, 256);  // count and transparent index: 772 bytes
    put16(actWithCount, 0xFFFF);
    bytes oneByte = {'B'};
    bytes act767 = make_act();
    act767.pop_back();
    bytes riffWithoutPal = make_riff(0x300, 1, 1);
    // Byte 8 is the first letter of the form type, so "PAL " becomes "WAL " and the RIFF test no
    // longer matches.
    riffWithoutPal[8] = 'W';

    // The header test compares case-sensitively, so "jASC-PAL" matches no format.
    const struct {
        const char* name;
        bytes content;
    } cases[] = {
        {"empty", {}},
        {"one_byte", oneByte},
        {"act_772", actWithCount},
        {"act_767", act767},
        {"riff_wave", riffWithoutPal},
        {"jasc_lowercase", bytes{'j', 'A', 'S', 'C', '-', 'P', 'A', 'L', '\r', '\n'}},
    };
    for (const auto& c : cases) {
        const std::string path = put(c.name, c.content);
        const paletteloader::error e = load_error(path);
        EXPECT_EQ(paletteloader::error::failed, e.i_errorCode) << c.name;
        EXPECT_EQ("Failed to determine the file type for " + path + ".", e.i_simpleMessage) << c.name;
        // clang-format off
        EXPECT_EQ("paletteloader::load_from\n"
                  "\tFailed to determine the file type.\n"
                  "\tFilename: " + path + "\n"
                  "\tUnable to load from this file.\n",
                  e.i_debugMessage)
            << c.name;
        // clang-format on
    }
    // The fixture is a correct JASC-PAL apart from its line ends.
    const paletteloader::error e = load_error(vendrix_test::data_file("palettes/lf_only.pal"));
    EXPECT_EQ("Failed to determine the file type for " + vendrix_test::data_file("palettes/lf_only.pal") + ".",
              e.i_simpleMessage);
}

TEST_F(paletteloader_files, detection_runs_in_its_fixed_order)
{
    // 768 bytes beginning "BM" go to the bitmap reader: an Adobe table whose first color is
    // (66, 77, x) is read as BMP headers and here fails on the bit count it finds.
    bytes bmAct;
    // Every triple is 'B', 'M', 1, so the file starts with "BM". The 16-bit bit count at offset 28
    // takes byte 28 (77) and byte 29 (1), little-endian, giving 77 + 256 = 333.
    for (int i = 0; i < 256; ++i)
        bmAct.insert(bmAct.end(), {66, 77, 1});
    const paletteloader::error bm = load_error(put("bm.act", bmAct));
    EXPECT_EQ("Bad bitmap bit color count.", bm.i_simpleMessage);
    EXPECT_NE(std::string::npos, bm.i_debugMessage.find("\tBit Count: 333\n")) << bm.i_debugMessage;

    // 768 bytes beginning with byte 10 are an Adobe table, not a PCX.
    bytes tenAct = make_act();
    // Byte 10 is what the PCX files below start with, yet the size test wins: entry 0 reads (10, 0
    // ^ 0x5A, 200).
    tenAct[0] = 10;
    const palette ten = load(put("ten.act", tenAct));
    expect_color(ten, 0, 10, 0x5A, 200);
    expect_color(ten, 255, 255, 255 ^ 0x5A, 200);

    // A JASC-PAL or RIFF palette that happens to be 768 bytes long keeps its own reader.
    std::string jascText = jasc({"JASC-PAL", "0100", "1", "9 8 7"});
    // Padded with spaces to exactly 768 bytes, the text still loads as JASC-PAL, so that test runs
    // before the size test; the RIFF file padded with zeros shows the same for RIFF.
    jascText += std::string(768 - jascText.size(), ' ');
    expect_color(load(put("jasc768", jascText)), 0, 9, 8, 7);
    bytes riff768 = make_riff(0x300, 1, 1);
    riff768.resize(768, 0);
    expect_color(load(put("riff768", riff768)), 0, 0, 255, 7);

    // The RIFF test looks only at "RIFF" and "PAL ": size field and chunk id are not examined.
    bytes looseRiff = make_riff(0x300, 2, 2);
    // put32 appends four zero bytes after the entries. Byte 4 changes the size field and byte 12
    // turns the chunk id "data" into "xata", yet entry 1 still reads (1, 254, 7).
    put32(looseRiff, 0);
    looseRiff[4] = 0xFF;
    looseRiff[12] = 'x';
    expect_color(load(put("loose.riff", looseRiff)), 1, 1, 254, 7);
}

TEST_F(paletteloader_files, loaded_palettes_have_no_flags)
{
    // Loading sets only colors: every entry comes back unusable, unselected and with no redraw
    // pending.
    const palette p = load(put("a.act", make_act()));
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        EXPECT_TRUE(p.is_unusable(i));
        EXPECT_FALSE(p.is_selected(i));
        EXPECT_FALSE(p.is_redraw_needed(i));
    }
}

TEST_F(paletteloader_files, adobe_table_gives_all256_entries)
{
    const palette p = load(put("a.act", make_act()));
    for (int i = 0; i < 256; ++i)
        expect_color(p, i, i, i ^ 0x5A, 200);
}

TEST_F(paletteloader_files, bitmap_reads_two_to_the_bits_entries)
{
    // 1 bit: 2 entries; 8 bits: 256 entries; a 124-byte header moves the table to offset 138.
    const palette one = load(put("one.bmp", make_bmp(1, 2)));
    expect_color(one, 1, 1, 2, 3);
    // A 1-bit table holds 2 entries, so entries from 2 on stay black.
    expect_black_from(one, 2);

    const palette eight = load(put("eight.bmp", make_bmp(8, 256)));
    for (int i = 0; i < 256; ++i)
        expect_color(eight, i, i, (2 * i) & 255, (3 * i) & 255);

    // The 84 bytes of 0xEE between offsets 54 and 138 are skipped, not read as colors: entry 100
    // is (100, 200, 44).
    const palette v5 = load(put("v5.bmp", make_bmp(8, 256, 124)));
    expect_color(v5, 0, 0, 0, 0);
    expect_color(v5, 100, 100, 200, 300 & 255);

    // Colors-used 4 is not consulted: all 16 entries of a 4-bit table are taken.
    const palette four = load(vendrix_test::data_file("palettes/four_bit_uses_four.bmp"));
    for (int i = 0; i < 16; ++i)
        expect_color(four, i, 16 * i, 255 - i, i);
    expect_black_from(four, 16);
}

TEST_F(paletteloader_files, bitmap_short_file_reads_as_zero)
{
    // The table stops after 10 of 256 entries, the last one cut after its blue byte.
    bytes cut = make_bmp(8, 11);
    // Dropping 3 bytes leaves only the blue byte of entry 10, so it reads (0, 0, 30). Entries 11
    // to 255 of the 8-bit table read as black.
    cut.resize(cut.size() - 3);
    const palette p = load(put("cut.bmp", cut));
    expect_color(p, 9, 9, 18, 27);
    expect_color(p, 10, 0, 0, 30);
    expect_black_from(p, 11);
}

TEST_F(paletteloader_files, bitmap_errors)
{
    bytes core = {'B', 'M'};
    // A 14-byte file header of zeros after "BM"; the fields below append a 12-byte core header
    // with 16-bit width, height, planes and bit count.
    core.resize(14, 0);
    put32(core, 12);  // BITMAPCOREHEADER
    put16(core, 1);
    put16(core, 1);
    put16(core, 1);
    put16(core, 8);

    // Each case reaches the bitmap reader and fails there. A 12-byte core header is too small, and
    // so is a bare "BM", whose header size reads as 0. A bit count of 2 is not accepted, and 24
    // bits has no table.
    const struct {
        const char* name;
        bytes content;
        std::string simple;
        std::string debug;
    } cases[] = {
        {"core.bmp", core, "Unsupported bitmap.",
         "paletteloader::load_from_bitmap\n"
         "\tUnsupported bitmap.\n"
         "\tImage header size isn't big enough to match a BITMAPINFOHEADER.  Must be at least 40.\n"
         "\tHeader Size: 12\n"
         "\tUnable to load the palette.\n"},
        {"bm_only.bmp", bytes{'B', 'M'}, "Unsupported bitmap.",
         "paletteloader::load_from_bitmap\n"
         "\tUnsupported bitmap.\n"
         "\tImage header size isn't big enough to match a BITMAPINFOHEADER.  Must be at least 40.\n"
         "\tHeader Size: 0\n"
         "\tUnable to load the palette.\n"},
        {"two.bmp", make_bmp(2, 4), "Bad bitmap bit color count.",
         "paletteloader::load_from_bitmap\n"
         "\tBitmap bit count (bits per pixel) is bad.\n"
         "\tExpected either: 1, 4, 8, 16, 24, or 32.\n"
         "\tBit Count: 2\n"
         "\tUnable to load the palette.\n"},
        {"true.bmp", make_bmp(24, 0), "Bitmap does not contain a palette.",
         "paletteloader::load_from_bitmap\n"
         "\tBitmap does not contain a palette.\n"
         "\tBit count must be <= 8 for there to be a palette.\n"
         "\tBit Count: 24\n"
         "\tUnable to load the palette.\n"},
    };
    for (const auto& c : cases) {
        const paletteloader::error e = load_error(put(c.name, c.content));
        EXPECT_EQ(paletteloader::error::failed, e.i_errorCode) << c.name;
        EXPECT_EQ(c.simple, e.i_simpleMessage) << c.name;
        EXPECT_EQ(c.debug, e.i_debugMessage) << c.name;
    }
    // 32 bits is also an accepted bit count, but such a bitmap has no palette either.
    EXPECT_EQ("Bitmap does not contain a palette.", load_error(put("32.bmp", make_bmp(32, 0))).i_simpleMessage);
}

TEST_F(paletteloader_files, jasc_fixture_clamps_and_repeats_missing_components)
{
    const palette p = load(vendrix_test::data_file("palettes/sixteen_crlf.pal"));
    expect_color(p, 0, 1, 2, 3);
    expect_color(p, 1, 255, 0, 7);
    expect_color(p, 2, 10, 20, 7);  // blue repeats the previous entry's
    for (int i = 3; i < 16; ++i)
        expect_color(p, i, i, 2 * i, 3 * i);
    expect_black_from(p, 16);
}

TEST_F(paletteloader_files, jasc_count_line)
{
    std::vector<std::string> entries;
    // 300 entry lines, line i being (i % 256, 1, 2), so any count up to 256 has lines to read and
    // 300 checks the cap.
    for (int i = 0; i < 300; ++i)
        entries.push_back(std::to_string(i % 256) + " 1 2");

    // Leading spaces, a sign and trailing text are allowed in the count: "  +3abc" gives 3.
    // Negative or non-numeric counts give 0, and anything above 256, even past the int range,
    // gives 256.
    const struct {
        std::string countLine;
        int expected;
    } cases[] = {
        {"256", 256},   {"300", 256}, {"16", 16},
        {"  +3abc", 3}, {"0", 0},     {"-4", 0},
        {"abc", 0},     {"", 0},      {"99999999999999999999", 256},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = {"JASC-PAL", "0100", c.countLine};
        lines.insert(lines.end(), entries.begin(), entries.end());
        const palette p = load(put("count.pal", jasc(lines)));
        for (int i = 0; i < c.expected; ++i)
            expect_color(p, i, i, 1, 2);
        expect_black_from(p, c.expected);
        // HasFailure covers the whole test, so the loop stops at the first failing case, naming
        // its count line.
        if (HasFailure())
            FAIL() << "count line \"" << c.countLine << "\"";
    }
}

TEST_F(paletteloader_files, jasc_entry_lines)
{
    // Clamping (also of numbers beyond the int range), separators, a line with too few numbers,
    // and lines missing at the end of the file, which repeat the last values read.
    const palette p =
        load(put("entries.pal", jasc({"JASC-PAL", "0100", "9", "300 -5 256", "\t4   5\t6   trailing",
                                      "99999999999999 -99999999999999 +7", "10 20", "1,2,3", "", "30 40 50"})));
    expect_color(p, 0, 255, 0, 255);
    expect_color(p, 1, 4, 5, 6);
    expect_color(p, 2, 255, 0, 7);
    expect_color(p, 3, 10, 20, 7);
    expect_color(p, 4, 1, 20, 7);
    expect_color(p, 5, 1, 20, 7);
    expect_color(p, 6, 30, 40, 50);
    expect_color(p, 7, 30, 40, 50);
    expect_color(p, 8, 30, 40, 50);
    expect_black_from(p, 9);
}

TEST_F(paletteloader_files, jasc_lines_longer_than255_characters_stop_the_reading)
{
    // A line of exactly 255 characters (carriage return included) is read whole.
    const std::string exact = "1 2 3" + std::string(249, ' ');  // + "\r" = 255
    // "1 2 3" plus 249 spaces is 254 characters, and the carriage return makes 255, the longest
    // line kept whole.
    const palette fits = load(put("exact.pal", jasc({"JASC-PAL", "0100", "3", exact, "4 5 6", "7 8 9"})));
    expect_color(fits, 0, 1, 2, 3);
    expect_color(fits, 1, 4, 5, 6);
    expect_color(fits, 2, 7, 8, 9);

    // One character more: the line is cut, its first 255 characters scanned, and no line is
    // read after it, so the later entries repeat its values.
    const std::string longer = "1 2 " + std::string(251, ' ') + "3";
    // "1 2 " plus 251 spaces fills the first 255 characters, so the 3 is never scanned and blue
    // reads 0, since entry 0 has no earlier value to repeat.
    const palette cut = load(put("long.pal", jasc({"JASC-PAL", "0100", "3", longer, "4 5 6", "7 8 9"})));
    expect_color(cut, 0, 1, 2, 0);
    expect_color(cut, 1, 1, 2, 0);
    expect_color(cut, 2, 1, 2, 0);
}

TEST_F(paletteloader_files, microsoft_palette)
{
    // Version 0x300 with 16 entries both declared and written; each entry's fourth byte, 0xAA, is
    // dropped.
    const palette sixteen = load(put("16.pal", make_riff(0x300, 16, 16)));
    for (int i = 0; i < 16; ++i)
        expect_color(sixteen, i, i, 255 - i, 7);  // flags byte ignored
    expect_black_from(sixteen, 16);

    // 4096 entries declared and 300 written: only the first 256 are taken.
    const palette many = load(put("4096.pal", make_riff(0x300, 4096, 300)));
    for (int i = 0; i < 256; ++i)
        expect_color(many, i, i, 255 - i, 7);

    // The file ends inside entry 3 (after its red byte): missing bytes read as zero.
    bytes shortRiff = make_riff(0x300, 256, 4);
    // Removing 3 bytes leaves only the red byte of entry 3, so it reads (3, 0, 0), and the
    // declared entries after it read black.
    shortRiff.resize(shortRiff.size() - 3);
    const palette cut = load(put("short.pal", shortRiff));
    expect_color(cut, 2, 2, 253, 7);
    expect_color(cut, 3, 3, 0, 0);
    expect_black_from(cut, 4);
}

TEST_F(paletteloader_files, microsoft_palette_version_errors)
{
    bytes headerOnly = make_riff(0x300, 0, 0);
    // Cut to 12 bytes, the file keeps "RIFF", the size and "PAL ", so it still passes the RIFF
    // test, and the missing version reads as 0.
    headerOnly.resize(12);
    const struct {
        const char* name;
        bytes content;
        const char* shown;
    } cases[] = {
        {"301.pal", make_riff(0x301, 1, 1), "0x301"},
        {"header_only.pal", headerOnly, "0"},
    };
    for (const auto& c : cases) {
        const paletteloader::error e = load_error(put(c.name, c.content));
        EXPECT_EQ(paletteloader::error::failed, e.i_errorCode);
        EXPECT_EQ("This Microsoft Palette version is unknown.", e.i_simpleMessage);
        // 0x301 is shown as "0x301" but 0 as plain "0"; this reader's debug lines carry no tabs.
        EXPECT_EQ(std::string("paletteloader::load_from_microsoft_pal\n"
                              "The version stated in this palette does not match the known version (0x300).\n"
                              "Version found: ") +
                      c.shown +
                      "\n"
                      "Not going to continue loading due to version conflict.\n",
                  e.i_debugMessage);
    }
}

TEST_F(paletteloader_files, pcx_trailer_or_header_map)
{
    // Header, a little image data, then the marker 12 and 256 colors.
    bytes withTrailer(128, 0);
    // Byte 0 is 10, the PCX mark, and bytes 16 to 63 are the 16-color header map.
    withTrailer[0] = 10;
    for (int i = 0; i < 48; ++i)
        withTrailer[16 + i] = 99;  // header map, not used when a trailer exists
    // The image bytes contain 12s, yet the colors still come from the trailer. So the marker is
    // taken from its place 769 bytes from the end rather than found by search.
    withTrailer.insert(withTrailer.end(), {0xC2, 0x00, 12, 12, 12});
    withTrailer.push_back(12);
    for (int i = 0; i < 256; ++i)
        withTrailer.insert(withTrailer.end(), {static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i), 1});
    const palette full = load(put("trailer.pcx", withTrailer));
    for (int i = 0; i < 256; ++i)
        expect_color(full, i, 255 - i, i, 1);

    // The same file with the marker changed: the 16 header colors and black.
    bytes noMarker = withTrailer;
    // size() - 769 is the marker byte; with 13 there, the header map's 16 colors are used instead.
    noMarker[noMarker.size() - 769] = 13;
    const palette header = load(put("nomarker.pcx", noMarker));
    for (int i = 0; i < 16; ++i)
        expect_color(header, i, 99, 99, 99);
    expect_black_from(header, 16);

    const palette fixture = load(vendrix_test::data_file("palettes/header_map_only.pcx"));
    for (int i = 0; i < 16; ++i)
        expect_color(fixture, i, i, 2 * i, 255 - i);
    expect_black_from(fixture, 16);
}

TEST_F(paletteloader_files, pcx_short_file_reads_as255)
{
    // The file ends after 8 of the 16 header colors.
    bytes cut(16, 0);
    // The header map starts at offset 16 as above, and the file ends after the 8 colors written
    // there.
    cut[0] = 10;
    for (int i = 0; i < 8; ++i)
        cut.insert(cut.end(), {static_cast<std::uint8_t>(i), 0, 0});
    const palette p = load(put("cut.pcx", cut));
    expect_color(p, 7, 7, 0, 0);
    // Header colors the file does not reach read as 255, not 0 as in the BMP and RIFF readers.
    for (int i = 8; i < 16; ++i)
        expect_color(p, i, 255, 255, 255);
    expect_black_from(p, 16);
}

TEST_F(paletteloader_files, reused_loader_starts_black_and_keeps_its_result_on_failure)
{
    paletteloader loader;
    loader.load_from(put("a.act", make_act()));
    // The first load fills all 256 entries, so entries 16 on coming out black shows the second
    // load starts from black.
    const palette& p = loader.load_from(put("16.pal", make_riff(0x300, 16, 16)));
    expect_color(p, 15, 15, 240, 7);
    expect_black_from(p, 16);

    // p refers into the loader and shows its current palette; a failed load leaves the last good
    // one there.
    EXPECT_THROW(loader.load_from(put("bad.pal", make_riff(0x301, 1, 1))), paletteloader::error);
    expect_color(p, 15, 15, 240, 7);
    expect_black_from(p, 16);
}

}  // namespace

TEST_F(paletteloader_files, text_palettes_of_todays_tools_load_their_colors)
{
    // GIMP: the header, Name:, Columns:, # and blank lines are skipped, and names after the three
    // numbers are ignored; a UTF-8 byte order mark and CR LF are accepted. Hex: an optional #,
    // either case, surrounding spaces. Paint.NET: lines starting with ; are comments, and each
    // color is AARRGGBB with the alpha dropped.
    const struct {
        const char* name;
        std::string text;
        std::vector<color> colors;  // the rest is black
    } cases[] = {
        {"gimp.gpl",
         "GIMP Palette\nName: Tiles\nColumns: 4\n# a comment\n255   0  10\tRed\n  0 128 255 Sky blue\n\n1 2 3\n",
         {color(255, 0, 10), color(0, 128, 255), color(1, 2, 3)}},
        {"gimp_crlf_bom.gpl", "\xEF\xBB\xBFGIMP Palette\r\nName: x\r\n#\r\n7 8 9\r\n", {color(7, 8, 9)}},
        {"gimp_no_name.gpl", "GIMP Palette\n4 5 6 Name: not a header here\n", {color(4, 5, 6)}},
        {"lospec.hex", "ff0000\n00FF80\n\n#0a0B0c\n", {color(255, 0, 0), color(0, 255, 128), color(10, 11, 12)}},
        {"crlf.hex", "  123456  \r\nabcdef\r\n", {color(0x12, 0x34, 0x56), color(0xAB, 0xCD, 0xEF)}},
        {"paintnet.txt",
         "; paint.net Palette File\n;Colors: 2\nFFFF0000\n8000ff80\n",
         {color(255, 0, 0), color(0, 255, 128)}},
        {"paintnet_no_comment.txt", "ff102030\r\n", {color(0x10, 0x20, 0x30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const palette p = load(put(c.name, c.text));
        for (std::size_t i = 0; i < c.colors.size(); ++i)
            expect_color(p, static_cast<int>(i), c.colors[i].i_red, c.colors[i].i_green, c.colors[i].i_blue);
        expect_black_from(p, static_cast<int>(c.colors.size()));
    }

    // More than 256 colors: the rest is ignored, even when it is not a color.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += i < 256 ? "0000" + std::string(1, "0123456789abcdef"[i / 16]) + "0123456789abcdef"[i % 16] + "\n"
                        : std::string("not a color\n");
    const palette p = load(put("many.hex", many));
    expect_color(p, 0, 0, 0, 0);
    expect_color(p, 255, 0, 0, 255);
}

TEST_F(paletteloader_files, text_palette_lines_that_are_not_colors_fail)
{
    // Line numbers count from 1 and include the header. GIMP lines fail with two numbers, a
    // component above 255, a sign, glued letters or over 4096 characters. Hex lines fail with "zz"
    // or three digits, and Paint.NET lines with seven or six digits.
    const struct {
        const char* name;
        std::string text;
        std::string simpleMessage;
        std::string detail;  // in the debug text
    } cases[] = {
        {"two.gpl", "GIMP Palette\n1 2\n", "Bad color line in the GIMP palette.", "\tLine 2 is not a color:\n\t1 2\n"},
        {"big.gpl", "GIMP Palette\n#\n256 0 0\n", "Bad color line in the GIMP palette.", "\tLine 3 is not a color"},
        {"glued.gpl", "GIMP Palette\n1 2 3x\n", "Bad color line in the GIMP palette.", "\tLine 2 is not a color"},
        {"signed.gpl", "GIMP Palette\n-1 2 3\n", "Bad color line in the GIMP palette.", "\tLine 2 is not a color"},
        {"long.gpl", "GIMP Palette\n1 2 3 " + std::string(5000, 'n') + "\n", "Bad color line in the GIMP palette.",
         "\tLine 2 is not a color (longer than 4096 characters):\n"},
        {"letters.hex", "ff0000\nff00zz\n", "Bad color line in the hex palette.", "\tLine 2 is not a color"},
        {"short.hex", "ff0000\nabc\n", "Bad color line in the hex palette.", "\tLine 2 is not a color"},
        {"seven.txt", "; c\nFF00000\n", "Bad color line in the Paint.NET palette.", "\tLine 2 is not a color"},
        {"rgb.txt", "; c\nFF0000\n", "Bad color line in the Paint.NET palette.", "\tLine 2 is not a color"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const paletteloader::error e = load_error(put(c.name, c.text));
        EXPECT_EQ(e.i_errorCode, paletteloader::error::failed);
        EXPECT_EQ(e.i_simpleMessage, c.simpleMessage);
        EXPECT_NE(e.i_debugMessage.find(c.detail), std::string::npos) << e.i_debugMessage;
        EXPECT_NE(e.i_debugMessage.find("\tUnable to load the palette.\n"), std::string::npos) << e.i_debugMessage;
    }
    // Text that matches none of the formats is still of no known type.
    for (const char* text : {"hello\n", "GIMP palette\n1 2 3\n", "#12345\n", " \n\n\n"}) {
        const std::string path = put("other", text);
        EXPECT_EQ(load_error(path).i_simpleMessage, "Failed to determine the file type for " + path + ".") << text;
    }
}

namespace {

// "\x89PNG" and then zeros: long enough for the signature and a header.
vendrix_test::png_bytes with_zeros_after_png()
{
    // The first four bytes send the file to the PNG reader, which then rejects it because the rest
    // of the 8-byte PNG signature is zero.
    vendrix_test::png_bytes file(40, 0);
    file[0] = 0x89;
    file[1] = 'P';
    file[2] = 'N';
    file[3] = 'G';
    return file;
}

}  // namespace

TEST_F(paletteloader_files, png_gives_its_palette_entries_in_order)
{
    using namespace vendrix_test;
    // Nine bytes make three PLTE entries; in the header, color type 3 is indexed, 2 truecolor and
    // 0 grayscale.
    const png_bytes entries = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const palette indexed =
        load(put("indexed.png", png_file(png_ihdr(1, 1, 8, 3), {png_chunk("PLTE", entries)}, {0, 0})));
    expect_color(indexed, 0, 1, 2, 3);
    expect_color(indexed, 2, 7, 8, 9);
    expect_black_from(indexed, 3);
    // An RGB image's suggested palette counts too.
    const palette suggested =
        load(put("rgb.png", png_file(png_ihdr(1, 1, 8, 2), {png_chunk("PLTE", entries)}, {0, 0, 0, 0})));
    expect_color(suggested, 1, 4, 5, 6);

    // The grayscale file has no PLTE, the damaged case passes 1 to png_chunk, and the signature
    // case has zeros after "\x89PNG". Every debug message starts with the PNG reader's name.
    const struct {
        const char* name;
        png_bytes file;
        std::string simpleMessage;
    } failures[] = {
        {"gray.png", png_file(png_ihdr(1, 1, 8, 0), {}, {0, 0}), "The PNG file has no palette."},
        {"crc.png", png_file(png_ihdr(1, 1, 8, 3), {png_chunk("PLTE", entries, 1)}, {0, 0}), "Damaged PNG file."},
        {"signature.png", with_zeros_after_png(), "Not a valid PNG file."},
    };
    for (const auto& c : failures) {
        const paletteloader::error e = load_error(put(c.name, c.file));
        EXPECT_EQ(e.i_simpleMessage, c.simpleMessage) << c.name;
        EXPECT_EQ(e.i_debugMessage.rfind("paletteloader::load_from_png\n", 0), 0u) << e.i_debugMessage;
    }
}

TEST_F(paletteloader_files, new_formats_are_tried_after_the_first_five)
{
    // 96 hex lines with CR LF make exactly 768 bytes: the size test of the Adobe table comes first.
    std::string hex;
    for (int i = 0; i < 96; ++i)
        hex += "a0b0c0\r\n";
    // 96 lines of 8 bytes, "a0b0c0" and CR LF, make 768 bytes, so the Adobe table wins and entry 0
    // is the bytes 'a', '0', 'b'.
    ASSERT_EQ(hex.size(), 768u);
    const palette p = load(put("768.hex", hex));
    expect_color(p, 0, 'a', '0', 'b');
    // A hex line never starts a JASC-PAL, RIFF or BMP; a file of 769 bytes is read as hex.
    expect_color(load(put("769.hex", hex + "\n")), 0, 0xA0, 0xB0, 0xC0);
}
