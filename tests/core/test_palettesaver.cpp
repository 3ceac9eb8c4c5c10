// Tests of palette file saving.
#include "palettesaver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "paletteloader.h"
#include "test_support.h"

using namespace vendrix;
using vendrix_test::bytes;
namespace fs = std::filesystem;

namespace {

// Every component value occurs, and no two entries are alike.
palette sample_palette()
{
    palette p;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        p.i_colors[i] = color(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                              static_cast<std::uint8_t>((i * 37 + 11) & 255));
    p.set_fixed(3);  // flags are never written
    p.set_selected(4, true);
    return p;
}

palette uniform_palette(std::uint8_t p_value)
{
    palette p;
    for (color& c : p.i_colors)
        c = color(p_value, p_value, p_value);
    return p;
}

palettesaver::error save_error(const palette& p_palette, const std::string& p_fileName,
                               palettesaver::FileType p_fileType)
{
    try {
        palettesaver().save_as(p_palette, p_fileName, p_fileType);
    } catch (const palettesaver::error& e) {
        return e;
    }
    ADD_FAILURE() << "saving " << p_fileName << " as type " << p_fileType << " succeeded";
    return palettesaver::error(palettesaver::error::failed, "", "");
}

std::vector<std::string> folder_entries(const fs::path& p_folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(p_folder))
        names.push_back(entry.path().filename().string());
    return names;
}

const struct writer_case {
    palettesaver::FileType type;
    const char* location;
} PALETTE_FILE_WRITERS[] = {
    {palettesaver::jasc_pal_file, "palettesaver::save_as_jasc_pal\n"},
    {palettesaver::microsoft_pal_file, "palettesaver::save_as_microsoft_pal\n"},
    {palettesaver::adobe_color_table_file, "palettesaver::save_as_adobe_color_table\n"},
};

class palettesaver_files : public ::testing::Test {
protected:
    vendrix_test::scratch_dir i_dir;
};

TEST_F(palettesaver_files, jasc_pal_is_text_with_cr_lf_on_every_line)
{
    const std::string path = i_dir.file("black.pal");
    // The leftover 5000-byte file shows that saving truncates: any size other than 1813 bytes
    // means old bytes survived.
    vendrix_test::write_file(path, bytes(5000, 'x'));  // an earlier, longer file is replaced
    palettesaver().save_as(uniform_palette(0), path, palettesaver::jasc_pal_file);
    std::string expected = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 256; ++i)
        expected += "0 0 0\r\n";
    const bytes written = vendrix_test::read_file(path);
    // 1813 bytes is the 21-byte header ("JASC-PAL", "0100" and "256", each ending in CR LF) plus
    // 256 lines of "0 0 0\r\n" at 7 bytes each: 21 + 1792.
    EXPECT_EQ(1813u, written.size());
    EXPECT_EQ(expected, std::string(written.begin(), written.end()));

    palettesaver().save_as(uniform_palette(255), path, palettesaver::jasc_pal_file);
    // "255 255 255\r\n" is 13 bytes, so the widest components give 21 + 3328 = 3349 bytes; the
    // sizes differ because components are written in decimal without padding.
    EXPECT_EQ(21u + 256 * 13, vendrix_test::read_file(path).size());

    // Only the first and last entries differ from the default black, which pins the entry order
    // and shows nothing is written after the last line.
    palette mixed;
    mixed.i_colors[0] = color(10, 0, 200);
    mixed.i_colors[255] = color(7, 99, 255);
    palettesaver().save_as(mixed, path, palettesaver::jasc_pal_file);
    const bytes text = vendrix_test::read_file(path);
    const std::string s(text.begin(), text.end());
    const std::string head = "JASC-PAL\r\n0100\r\n256\r\n10 0 200\r\n0 0 0\r\n";
    // Starting with the CR LF that ends entry 253, the tail pins entry 254 and entry 255 as the
    // last bytes of the file.
    const std::string tail = "\r\n0 0 0\r\n7 99 255\r\n";
    EXPECT_EQ(head, s.substr(0, head.size()));
    EXPECT_EQ(tail, s.substr(s.size() - tail.size()));
}

TEST_F(palettesaver_files, microsoft_palette_is1048_bytes)
{
    const std::string path = i_dir.file("riff.pal");
    palettesaver().save_as(sample_palette(), path, palettesaver::microsoft_pal_file);
    const bytes written = vendrix_test::read_file(path);
    // 24 header bytes plus 256 entries of 4 bytes.
    ASSERT_EQ(1048u, written.size());
    // The RIFF size 0x0410 (1040) counts the bytes after its first 8. The data chunk size 0x0404
    // (1028) covers the version 0x0300, the count 0x0100 (256) and 1024 entry bytes. All of these
    // are little-endian.
    const bytes header = {'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P',  'A',  'L',  ' ',
                          'd', 'a', 't', 'a', 0x04, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01};
    EXPECT_EQ(header, bytes(written.begin(), written.begin() + 24));
    const palette p = sample_palette();
    for (int i = 0; i < 256; ++i) {
        const bytes entry(written.begin() + 24 + 4 * i, written.begin() + 28 + 4 * i);
        // Each entry is red, green, blue and a fourth byte that stays 0 although the sample
        // palette sets flags.
        EXPECT_EQ((bytes{p.i_colors[i].i_red, p.i_colors[i].i_green, p.i_colors[i].i_blue, 0}), entry) << i;
    }
}

TEST_F(palettesaver_files, adobe_color_table_is768_bytes_of_rgb)
{
    const std::string path = i_dir.file("table.act");
    palettesaver().save_as(sample_palette(), path, palettesaver::adobe_color_table_file);
    const bytes written = vendrix_test::read_file(path);
    // 768 is 256 entries of 3 bytes with no header or trailer.
    ASSERT_EQ(768u, written.size());
    const palette p = sample_palette();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ((bytes{p.i_colors[i].i_red, p.i_colors[i].i_green, p.i_colors[i].i_blue}),
                  bytes(written.begin() + 3 * i, written.begin() + 3 * i + 3));
}

TEST_F(palettesaver_files, pictures_show_every_entry_once_in_reading_order)
{
    const palette p = sample_palette();
    // Both picture formats are saved as a 16 x 16 image whose pixel at column c, row r holds index
    // 16r + c, so reading left to right and top to bottom visits every entry once.
    for (const auto type : {palettesaver::bmp_file, palettesaver::pcx_file}) {
        const std::string path = i_dir.file(type == palettesaver::bmp_file ? "pic.bmp" : "pic.pcx");
        palettesaver().save_as(p, path, type);

        bitmap picture;
        picture.create_load(path);
        ASSERT_EQ(16, picture.width());
        ASSERT_EQ(16, picture.height());
        ASSERT_EQ(8, picture.bits_per_pixel());
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                EXPECT_EQ(16 * r + c, picture.index_at(c, r)) << path << " at " << c << ", " << r;
        for (int i = 0; i < 256; ++i) {
            color entry;
            entry = picture.rgbquad_palette()[i];
            EXPECT_EQ(p.i_colors[i], entry) << path << " entry " << i;
        }
    }

    const bytes bmp = vendrix_test::read_file(i_dir.file("pic.bmp"));
    // 1334 is the 14-byte file header, the 40-byte info header, 1024 palette bytes and 256 pixel
    // bytes. The pixel offset in bytes 10 and 11 is 14 + 40 + 1024 = 1078, and rows of 16 bytes
    // need no padding.
    EXPECT_EQ(1334u, bmp.size());
    EXPECT_EQ(1078u, bmp[10] + 256u * bmp[11]);

    // PCX: x_max and y_max 15, one plane of 8 bits, 16 bytes per line, and the 769-byte trailer.
    const bytes pcx = vendrix_test::read_file(i_dir.file("pic.pcx"));
    // At 8 bits a PCX file has a 128-byte header and a 769-byte trailer made of one marker byte
    // and 768 RGB bytes, so the image data must lie between them.
    ASSERT_GT(pcx.size(), 128u + 769u);
    EXPECT_EQ(8, pcx[3]);
    EXPECT_EQ(15, pcx[8] + 256 * pcx[9]);
    EXPECT_EQ(15, pcx[10] + 256 * pcx[11]);
    EXPECT_EQ(1, pcx[65]);
    EXPECT_EQ(16, pcx[66] + 256 * pcx[67]);
    EXPECT_EQ(12, pcx[pcx.size() - 769]);
    // Trailer entries are 3 bytes each, so entry 1's blue sits 3 + 2 = 5 bytes into the 768.
    EXPECT_EQ(p.i_colors[1].i_blue, pcx[pcx.size() - 768 + 5]);
}

TEST_F(palettesaver_files, every_saved_file_loads_back_to_the_same_colors)
{
    const palette p = sample_palette();
    // The saved names have no extension, so paletteloader has to tell each format from its
    // content. The loop walks every FileType value from jasc_pal_file to pcx_file.
    for (int type = palettesaver::jasc_pal_file; type <= palettesaver::pcx_file; ++type) {
        const std::string path = i_dir.file("round" + std::to_string(type));
        palettesaver().save_as(p, path, static_cast<palettesaver::FileType>(type));
        paletteloader loader;
        const palette& loaded = loader.load_from(path);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(p.i_colors[i], loaded.i_colors[i]) << "file type " << type << ", entry " << i;
    }

    // The one exception: an Adobe table whose first color is red 66, green 77 starts with "BM"
    // and is taken for a bitmap.
    palette bm = p;
    // Red 66 and green 77 are the bytes 'B' and 'M'.
    bm.i_colors[0] = color(66, 77, 0);
    const std::string path = i_dir.file("bm.act");
    palettesaver().save_as(bm, path, palettesaver::adobe_color_table_file);
    // same stays false when load_from throws, so either a failed load or wrong colors passes.
    bool same = false;
    try {
        paletteloader loader;
        const palette& loaded = loader.load_from(path);
        same = std::equal(std::begin(bm.i_colors), std::end(bm.i_colors), std::begin(loaded.i_colors));
    } catch (const paletteloader::error&) {
    }
    EXPECT_FALSE(same);
}

TEST_F(palettesaver_files, extension_chooses_the_format)
{
    // With a folder named folder.act, "folder.act/plain" is a file without an extension inside it,
    // which shows that only the file's own name counts.
    fs::create_directory(i_dir.path() / "folder.act");
    const struct {
        std::string name;
        // Paint.NET's 2661 is two comment lines of 52 and 49 bytes plus 256 lines of 10 bytes
        // ("FF000000" and CR LF).
        std::size_t size;  // tells the formats apart: JASC 1813 (all black), ACT 768, RIFF 1048, BMP 1334,
                           // Paint.NET 2661
        std::uint8_t firstByte;
    } cases[] = {
        {"a.act", 768, 0},           {"a.pal", 1813, 'J'},     {"a.bmp", 1334, 'B'},  {"a.pcx", 0, 10},
        {"a.ACT", 1813, 'J'},        {"a.Pal", 1813, 'J'},     {"a.BMP", 1813, 'J'},  {"noextension", 1813, 'J'},
        {"a.b.act", 768, 0},         {"a.act.txt", 2661, ';'}, {"a.riff", 1813, 'J'}, {"folder.act/plain", 1813, 'J'},
        {"trailingdot.", 1813, 'J'},
    };
    // Without a FileType, save_as picks the format from the text after the last dot and compares
    // it with its case. So "a.b.act" gives ACT and "a.act.txt" gives Paint.NET text. Upper-case,
    // unknown, missing and empty extensions fall back to JASC. The default palette is all black,
    // so ACT starts with 0.
    for (const auto& c : cases) {
        const std::string path = i_dir.file(c.name);
        palettesaver().save_as(palette(), path);
        const bytes written = vendrix_test::read_file(path);
        ASSERT_FALSE(written.empty()) << c.name;
        EXPECT_EQ(c.firstByte, written[0]) << c.name;
        // A size of 0 marks the PCX case, whose size is not checked. Its first byte 10 is the
        // manufacturer code.
        if (c.size != 0) {
            EXPECT_EQ(c.size, written.size()) << c.name;
        }
    }
}

TEST_F(palettesaver_files, unknown_file_type_fails_before_anything_is_opened)
{
    const std::string fresh = i_dir.file("fresh.pal");
    const std::string earlier = i_dir.file("earlier.pal");
    vendrix_test::write_file(earlier, std::string("keep me"));
    // save_as refuses both values. Each is tried on a path that doesn't exist yet and on one that
    // does.
    for (const int value : {9, 12}) {
        for (const std::string& path : {fresh, earlier}) {
            const palettesaver::error e = save_error(palette(), path, static_cast<palettesaver::FileType>(value));
            EXPECT_EQ(palettesaver::error::failed, e.i_errorCode);
            EXPECT_EQ("Unknown filetype.", e.i_simpleMessage);
            // clang-format off
            EXPECT_EQ("palettesaver::save_as\n"
                      "\tAn unknown filetype was specified.\n"
                      "\tFile Name: " + path + "\n"
                      "\tFile Type: " + std::to_string(value) + "\n"
                      "\tUnable to save the palette.\n",
                      e.i_debugMessage);
            // clang-format on
        }
    }
    // The refusal comes before any file is touched: fresh.pal was never created, earlier.pal keeps
    // its text, and the folder holds that one file only.
    EXPECT_FALSE(fs::exists(fresh));
    const bytes kept = vendrix_test::read_file(earlier);
    EXPECT_EQ("keep me", std::string(kept.begin(), kept.end()));
    EXPECT_EQ(1u, folder_entries(i_dir.path()).size());
}

TEST_F(palettesaver_files, unopenable_output_is_reported)
{
    // The folders on this path don't exist, so opening the output fails for every writer.
    const std::string path = i_dir.file("no/such/folder.pal");
    for (const writer_case& w : PALETTE_FILE_WRITERS) {
        const palettesaver::error e = save_error(palette(), path, w.type);
        EXPECT_EQ(palettesaver::error::failed, e.i_errorCode);
        // Palette writers say "to file", while the picture writers below say "to the file".
        EXPECT_EQ("Failed to write to file " + path + ".", e.i_simpleMessage);
        // clang-format off
        EXPECT_EQ(std::string(w.location) +
                      "\tFailed to open the output file.\n"
                      "\tFile Name: " + path + "\n"
                      "\tUnable to save the palette.\n",
                  e.i_debugMessage);
        // clang-format on
    }

    // The pictures pass the bitmap writer's error on under their own location line.
    const struct {
        palettesaver::FileType type;
        const char* location;
    } pictures[] = {
        {palettesaver::bmp_file, "palettesaver::save_as_bitmap\n"},
        {palettesaver::pcx_file, "palettesaver::save_as_pcx\n"},
    };
    // BMP and PCX go through bitmap::save. Its own message, with "Filename:" and "this bitmap",
    // follows the palette saver's location line.
    for (const auto& picture : pictures) {
        const palettesaver::error e = save_error(palette(), path, picture.type);
        EXPECT_EQ(palettesaver::error::failed, e.i_errorCode);
        EXPECT_EQ("Failed to write to the file " + path + ".", e.i_simpleMessage);
        // clang-format off
        EXPECT_EQ(std::string(picture.location) +
                      "bitmap::save\n"
                      "\tFailed to open the output file.\n"
                      "\tFilename: " + path + "\n"
                      "\tUnable to save this bitmap.\n",
                  e.i_debugMessage);
        // clang-format on
    }
}

TEST_F(palettesaver_files, failed_write_is_reported_not_success)
{
    // Opening /dev/full succeeds but every write to it fails for lack of space, so this reaches
    // the write failure rather than the open failure.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is not available";
    for (const writer_case& w : PALETTE_FILE_WRITERS) {
        const palettesaver::error e = save_error(sample_palette(), "/dev/full", w.type);
        EXPECT_EQ(palettesaver::error::failed, e.i_errorCode);
        EXPECT_EQ("Failed to write to file /dev/full.", e.i_simpleMessage);
        EXPECT_EQ(std::string(w.location) +
                      "\tFailed to write the output file.\n"
                      "\tFile Name: /dev/full\n"
                      "\tUnable to save the palette.\n",
                  e.i_debugMessage);
    }
    for (const auto type : {palettesaver::bmp_file, palettesaver::pcx_file}) {
        const palettesaver::error e = save_error(sample_palette(), "/dev/full", type);
        EXPECT_EQ("Failed to write to the file /dev/full.", e.i_simpleMessage);
        // find returning 0 means the message starts with both location lines; the rest of
        // bitmap::save's text is not pinned.
        EXPECT_EQ(0u,
                  e.i_debugMessage.find(type == palettesaver::bmp_file ? "palettesaver::save_as_bitmap\nbitmap::save\n"
                                                                       : "palettesaver::save_as_pcx\nbitmap::save\n"))
            << e.i_debugMessage;
    }
}

// Runs p_save in a child process whose files may not grow beyond 100 bytes, so every palette
// file write fails part-way; the child exits with 0 only when p_check accepts the error.
void save_with_small_file_limit(const std::function<void()>& p_save,
                                const std::function<bool(const palettesaver::error&)>& p_check)
{
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process, so the saver's error handling runs.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limits are both 100 bytes. Every format written from sample_palette is
    // larger, so each save fails part-way.
    const rlimit limit = {100, 100};
    // The exit codes tell the outcomes apart: 3 if the limit can't be set, 2 if nothing was
    // thrown, 1 if p_check rejects the error. _exit ends the child without running exit handlers.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(3);
    try {
        p_save();
    } catch (const palettesaver::error& e) {
        _exit(p_check(e) ? 0 : 1);
    }
    _exit(2);
}

TEST_F(palettesaver_files, failed_write_leaves_the_earlier_file_intact)
{
    // The statement runs in a forked child, so the limit and the ignored signal set there don't
    // reach the test process.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The five types from jasc_pal_file to pcx_file leave one file each, which is where the final
    // count of 5 comes from.
    for (int type = palettesaver::jasc_pal_file; type <= palettesaver::pcx_file; ++type) {
        const std::string path = i_dir.file("earlier" + std::to_string(type));
        vendrix_test::write_file(path, std::string("earlier contents"));
        const auto fileType = static_cast<palettesaver::FileType>(type);
        // For the three palette writers, the message must start with their location line and the
        // write-failure line. For BMP and PCX the start is empty, so rfind(..., 0) always matches
        // and only the failure text somewhere in the message is required.
        const std::string expectedStart =
            type <= palettesaver::adobe_color_table_file
                ? std::string(PALETTE_FILE_WRITERS[type].location) + "\tFailed to write the output file.\n"
                : "";
        EXPECT_EXIT(save_with_small_file_limit([&] { palettesaver().save_as(sample_palette(), path, fileType); },
                                               [&](const palettesaver::error& e) {
                                                   return e.i_debugMessage.rfind(expectedStart, 0) == 0 &&
                                                          e.i_debugMessage.find("Failed to write the output file.") !=
                                                              std::string::npos;
                                               }),
                    ::testing::ExitedWithCode(0), "")
            << "file type " << type;
        // This is read in the parent after the child has exited: the failed save left the earlier
        // text in place.
        const bytes kept = vendrix_test::read_file(path);
        EXPECT_EQ("earlier contents", std::string(kept.begin(), kept.end())) << "file type " << type;
    }
    // No temporary file is left behind.
    EXPECT_EQ(5u, folder_entries(i_dir.path()).size());
}

}  // namespace

TEST_F(palettesaver_files, palette_files_of_todays_tools_have_their_layout)
{
    const palette p = sample_palette();
    // Entry 255 of sample_palette is (255, 0, 230), so each case pins the first entry and the
    // last. GIMP takes the name from the file name without its extension and right-aligns
    // components in 3 columns. Hex writes lower-case rrggbb. Paint.NET writes FF and upper-case
    // RRGGBB with CR LF.
    const struct {
        palettesaver::FileType type;
        const char* name;
        std::string start;  // the file's first bytes
        std::string entry255;
    } cases[] = {
        {palettesaver::gimp_palette_file, "tiles.gpl",
         "GIMP Palette\nName: tiles\nColumns: 16\n#\n  0 255  11\tIndex 0\n", "255   0 230\tIndex 255\n"},
        {palettesaver::hex_file, "tiles.hex", "00ff0b\n01fe30\n", "ff00e6\n"},
        {palettesaver::paint_net_file, "tiles.txt",
         "; Paint.NET palette written by Vendrix: 256 colors\r\n"
         "; One color per line as AARRGGBB in hexadecimal\r\nFF00FF0B\r\n",
         "FFFF00E6\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = i_dir.file(c.name);
        palettesaver().save_as(p, path, c.type);
        const bytes written = vendrix_test::read_file(path);
        const std::string text(written.begin(), written.end());
        EXPECT_EQ(text.substr(0, c.start.size()), c.start);
        ASSERT_GE(text.size(), c.entry255.size());
        // Matching the end of the text checks that entry 255 is written last and that nothing
        // follows it.
        EXPECT_EQ(text.substr(text.size() - c.entry255.size()), c.entry255);
        paletteloader loader;
        const palette& back = loader.load_from(path);
        // Each text format must also load back to the same colors through paletteloader.
        EXPECT_TRUE(std::equal(std::begin(p.i_colors), std::end(p.i_colors), std::begin(back.i_colors)));
    }
}

TEST_F(palettesaver_files, png_palette_is_a16_by16_picture_of_every_entry)
{
    const palette p = sample_palette();
    const std::string path = i_dir.file("picture.png");
    // bitmap reads the PNG as an 8-bit indexed picture laid out like the BMP and PCX ones, with
    // pixel (c, r) holding index 16r + c.
    palettesaver().save_as(p, path, palettesaver::png_file);
    bitmap picture;
    picture.create_load(path);
    ASSERT_EQ(picture.bits_per_pixel(), 8);
    ASSERT_EQ(picture.width(), 16);
    ASSERT_EQ(picture.height(), 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(picture.index_at(c, r), 16 * r + c);
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        const RGBQUAD& q = picture.rgbquad_palette()[i];
        EXPECT_EQ(color(q.rgbRed, q.rgbGreen, q.rgbBlue), p.i_colors[i]) << i;
    }
    paletteloader loader;
    const palette& back = loader.load_from(path);
    EXPECT_TRUE(std::equal(std::begin(p.i_colors), std::end(p.i_colors), std::begin(back.i_colors)));
}

TEST_F(palettesaver_files, new_extensions_choose_their_formats)
{
    const struct {
        std::string name;
        std::uint8_t firstByte;
    } cases[] = {
        {"a.png", 0x89},
        {"a.gpl", 'G'},
        {"a.hex", '0'},
        {"a.txt", ';'},
        // Extensions are compared with their case, as for the older formats.
        {"a.PNG", 'J'},
        {"a.Gpl", 'J'},
        {"a.HEX", 'J'},
        {"a.TXT", 'J'},
    };
    // 0x89 is the first byte of the PNG signature, and "a.txt" starts with the ';' of the
    // Paint.NET comment line.
    for (const auto& c : cases) {
        const std::string path = i_dir.file(c.name);
        palettesaver().save_as(palette(), path);
        const bytes written = vendrix_test::read_file(path);
        ASSERT_FALSE(written.empty()) << c.name;
        EXPECT_EQ(c.firstByte, written[0]) << c.name;
    }
}
