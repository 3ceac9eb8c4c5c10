// The C interface's palette files: each format code writes what the core's saver writes, and
// what is written reads back; loading reads what the core's loader reads.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "capi_test.h"
#include "paletteloader.h"
#include "palettesaver.h"
#include "test_support.h"

namespace {

using vendrix_test::read_file;

// Builds 256 RGB triples (768 bytes) that differ from entry to entry. The products wrap modulo 256
// through the cast: entry 100 gives red 44 (300 - 256), green 155 and blue 16 (10000 mod 256).
std::vector<unsigned char> some_colors()
{
    std::vector<unsigned char> rgb(768);
    for (int entry = 0; entry < 256; ++entry) {
        rgb[3 * entry] = static_cast<unsigned char>(entry * 3);
        rgb[3 * entry + 1] = static_cast<unsigned char>(255 - entry);
        rgb[3 * entry + 2] = static_cast<unsigned char>(entry * entry);
    }
    return rgb;
}

// Turns the flat triples into the core's palette type, so the core saver gets the same colors the
// C call gets. It reads 768 bytes from p_rgb, so a shorter vector must not be passed.
vendrix::palette as_palette(const std::vector<unsigned char>& p_rgb)
{
    vendrix::palette colors;
    for (int entry = 0; entry < 256; ++entry)
        colors.i_colors[entry] = vendrix::color(p_rgb[3 * entry], p_rgb[3 * entry + 1], p_rgb[3 * entry + 2]);
    return colors;
}

}  // namespace

// For each case, writes one file through the C interface and one through the core saver, in two
// scratch folders under the same name. It compares their bytes, then loads the C-written file back
// through the C interface.
TEST(capi_palettes, each_format_writes_what_the_core_writes_and_reads_back)
{
    const std::vector<unsigned char> rgb = some_colors();
    // One case pairs a C format code with the core FileType that must produce the same bytes.
    struct format_case {
        int i_code;
        const char* i_name;  // the file name; by its extension for BY_NAME
        vendrix::palettesaver::FileType i_type;
    };
    using vendrix::palettesaver;
    // The explicit codes use names ending in ".x", an extension none of the BY_NAME rows use, so a
    // match shows the code alone picked the format. The BY_NAME rows check that each listed
    // extension leads to the same core type.
    const std::vector<format_case> cases = {
        {VENDRIX_PALETTE_JASC, "a.x", palettesaver::jasc_pal_file},
        {VENDRIX_PALETTE_RIFF, "b.x", palettesaver::microsoft_pal_file},
        {VENDRIX_PALETTE_ACT, "c.x", palettesaver::adobe_color_table_file},
        {VENDRIX_PALETTE_BMP, "d.x", palettesaver::bmp_file},
        {VENDRIX_PALETTE_PCX, "e.x", palettesaver::pcx_file},
        {VENDRIX_PALETTE_PNG, "f.x", palettesaver::png_file},
        {VENDRIX_PALETTE_GPL, "g.x", palettesaver::gimp_palette_file},
        {VENDRIX_PALETTE_HEX, "h.x", palettesaver::hex_file},
        {VENDRIX_PALETTE_TXT, "i.x", palettesaver::paint_net_file},
        {VENDRIX_PALETTE_BY_NAME, "by-name.pal", palettesaver::jasc_pal_file},
        {VENDRIX_PALETTE_BY_NAME, "by-name.act", palettesaver::adobe_color_table_file},
        {VENDRIX_PALETTE_BY_NAME, "by-name.png", palettesaver::png_file},
        {VENDRIX_PALETTE_BY_NAME, "by-name.gpl", palettesaver::gimp_palette_file},
        {VENDRIX_PALETTE_BY_NAME, "by-name.txt", palettesaver::paint_net_file},
    };
    // Two folders let both writers use the same file name without one file overwriting the other.
    vendrix_test::scratch_dir api, core;
    for (const format_case& format : cases) {
        SCOPED_TRACE(format.i_name);
        // Prefilled so the check after the call proves that a successful save leaves the caller's
        // message buffer as it was.
        char message[128] = "untouched";
        ASSERT_EQ(
            vendrix_palette_save(rgb.data(), api.file(format.i_name).c_str(), format.i_code, message, sizeof message),
            VENDRIX_OK);
        EXPECT_STREQ(message, "untouched");
        // The reference file comes from the core saver called with the type paired to this code.
        vendrix::palettesaver().save_as(as_palette(rgb), core.file(format.i_name), format.i_type);
        EXPECT_TRUE(read_file(api.file(format.i_name)) == read_file(core.file(format.i_name)));

        // Filled with 0xAB so that a load that writes nothing cannot compare equal to rgb.
        std::vector<unsigned char> loaded(768, 0xAB);
        // A null message with size 0: a successful load needs no message buffer.
        ASSERT_EQ(vendrix_palette_load(api.file(format.i_name).c_str(), loaded.data(), nullptr, 0), VENDRIX_OK);
        // Every format in the list, text or binary, must give back all 768 bytes exactly.
        EXPECT_TRUE(loaded == rgb);
    }
}

// For each fixture, the C loader's 768 bytes must equal, entry by entry, the palette the core
// paletteloader gives for the same path. This includes files whose headers or bit depths may hold
// fewer colors, whatever the core puts in the other entries.
TEST(capi_palettes, loading_reads_what_the_core_loader_reads)
{
    for (const char* name : {"palettes/four_bit_uses_four.bmp", "palettes/header_map_only.pcx",
                             "palettes/sixteen_crlf.pal", "reduce/four-indexed.png", "reduce/four-indexed.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = vendrix_test::data_file(name);
        vendrix::paletteloader loader;
        // A reference to what load_from returns, used only inside this iteration while loader is
        // in scope.
        const vendrix::palette& expected = loader.load_from(path);
        // Left unfilled. All 256 entries are compared below, so the load must write every byte for
        // the test to pass.
        unsigned char rgb[768];
        ASSERT_EQ(vendrix_palette_load(path.c_str(), rgb, nullptr, 0), VENDRIX_OK);
        // ASSERT stops at the first differing entry and streams its index into the failure
        // message.
        for (int entry = 0; entry < 256; ++entry)
            ASSERT_TRUE(vendrix::color(rgb[3 * entry], rgb[3 * entry + 1], rgb[3 * entry + 2]) ==
                        expected.i_colors[entry])
                << entry;
    }
}

// Each failing call must return its code and put its text in the caller's buffer. A short buffer
// gets a cut-down text that ends in a zero byte. Size 0 writes nothing, and a null buffer still
// gives the code.
TEST(capi_palettes, failures_are_codes_with_a_message_in_the_callers_buffer)
{
    vendrix_test::scratch_dir scratch;
    const std::vector<unsigned char> rgb = some_colors();
    unsigned char loaded[768];
    // A path in the empty scratch folder that nothing creates. The "no place for the colors" case
    // also uses it, so the argument check must come first to get the expected message.
    const std::string missing = scratch.file("missing.pal");
    // A fixture whose expected message below says its file type cannot be determined.
    const std::string lfOnly = vendrix_test::data_file("palettes/lf_only.pal");
    using call = std::function<int(char*, size_t)>;
    // Makes a save call. The inner lambda copies the path and format because the strings from
    // scratch.file() are temporaries; rgb outlives the loop, so a reference to it is enough.
    const auto save = [&](const std::string& p_path, int p_format) {
        return [&rgb, p_path, p_format](char* p_message, size_t p_size) {
            return vendrix_palette_save(rgb.data(), p_path.c_str(), p_format, p_message, p_size);
        };
    };
    // One failing call. Its i_call takes the buffer and size, so the same call can be repeated
    // with several buffers.
    struct failure {
        const char* i_what;
        call i_call;
        int i_code;
        std::string i_message;
    };
    // File errors carry the path, a colon, then the core's text naming the path again. Argument
    // errors carry plain text, and both 10 and -1 are reported as unknown formats.
    const std::vector<failure> failures = {
        {"a missing file", [&](char* m, size_t n) { return vendrix_palette_load(missing.c_str(), loaded, m, n); },
         VENDRIX_ERROR_FILE, missing + ": Failed to open the file " + missing + "."},
        {"a file of no palette format",
         [&](char* m, size_t n) { return vendrix_palette_load(lfOnly.c_str(), loaded, m, n); }, VENDRIX_ERROR_FILE,
         lfOnly + ": Failed to determine the file type for " + lfOnly + "."},
        {"no file name", [&](char* m, size_t n) { return vendrix_palette_load(nullptr, loaded, m, n); },
         VENDRIX_ERROR_ARGUMENT, "no file name given"},
        {"no place for the colors",
         [&](char* m, size_t n) { return vendrix_palette_load(missing.c_str(), nullptr, m, n); },
         VENDRIX_ERROR_ARGUMENT, "no place for the colors given"},
        {"an unknown format", save(scratch.file("a.pal"), 10), VENDRIX_ERROR_ARGUMENT, "unknown palette format 10"},
        {"a negative format", save(scratch.file("a.pal"), -1), VENDRIX_ERROR_ARGUMENT, "unknown palette format -1"},
        {"into a missing folder", save(scratch.file("no/a.gpl"), VENDRIX_PALETTE_BY_NAME), VENDRIX_ERROR_FILE,
         scratch.file("no/a.gpl") + ": Failed to write to file " + scratch.file("no/a.gpl") + "."},
        {"no colors",
         [&](char* m, size_t n) { return vendrix_palette_save(nullptr, scratch.file("a.pal").c_str(), 0, m, n); },
         VENDRIX_ERROR_ARGUMENT, "no colors given"},
    };
    for (const failure& expected : failures) {
        SCOPED_TRACE(expected.i_what);
        // Filled with 'x' so the string comparison matches only if the call wrote the whole
        // message and its terminating zero within 300 bytes.
        char message[300];
        std::memset(message, 'x', sizeof message);
        EXPECT_EQ(expected.i_call(message, sizeof message), expected.i_code);
        EXPECT_EQ(std::string(message), expected.i_message);
        // Cut short to a small buffer, always ending with a zero byte; no buffer at all is fine.
        char small[8];
        std::memset(small, 'x', sizeof small);
        EXPECT_EQ(expected.i_call(small, sizeof small), expected.i_code);
        EXPECT_EQ(std::string(small), expected.i_message.substr(0, 7));
        std::memset(small, 'x', sizeof small);
        // With size 0 even the terminating zero may not be written, so small[0] must still be 'x'.
        EXPECT_EQ(expected.i_call(small, 0), expected.i_code);
        EXPECT_EQ(small[0], 'x');
        // A null buffer with a nonzero size must not change the returned code.
        EXPECT_EQ(expected.i_call(nullptr, 100), expected.i_code);
    }
    // None of the failures may leave a file behind: missing.pal is not created, a.pal is never
    // written, and the missing folder is not made.
    EXPECT_EQ(vendrix_test::folder_entries(scratch.path()), std::vector<std::string>{});
}
