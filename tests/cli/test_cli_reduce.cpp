// End-to-end runs of vendrix-reduce on small fixtures whose results are worked out by hand in
// tests/data/reduce/README.md.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap.h"
#include "cli_process.h"
#include "paletteloader.h"
#include "palettesaver.h"
#include "test_support.h"

namespace {

using vendrix_cli_test::drain;
using vendrix_cli_test::run;
using vendrix_cli_test::run_result;
using vendrix_cli_test::spawn;
using vendrix_cli_test::wait_for;

// Turns a fixture name into its full path under the test data's reduce folder, so every test names
// fixtures the same way.
std::string fixture(const std::string& p_name)
{
    return vendrix_test::data_file("reduce/" + p_name);
}

// Collects the palette index of every pixel, looping y outside and x inside, so the list follows
// index_at's rows in order; the expected lists below (8 entries for the 4 x 2 fixtures, 6 for
// black-red-green) are read in that order.
std::vector<int> indices(const vendrix::bitmap& p_image)
{
    std::vector<int> out;
    for (int y = 0; y < p_image.height(); ++y)
        for (int x = 0; x < p_image.width(); ++x)
            out.push_back(p_image.index_at(x, y));
    return out;
}

// Reads palette entry p_index of a loaded image as a vendrix::color so it can be compared with
// RED, GREEN and the others; callers pass 0..255.
vendrix::color entry(const vendrix::bitmap& p_image, int p_index)
{
    vendrix::color result;
    result = p_image.rgbquad_palette()[p_index];
    return result;
}

// The colors the fixtures hold, plus BLACK, which is what the tests expect in entries that no
// pixel gets and no option fills.
const vendrix::color RED(255, 0, 0), GREEN(0, 255, 0), BLUE(0, 0, 255), GREY(200, 200, 200), BLACK(0, 0, 0);

}  // namespace

// Every supported source kind (24-bit BMP, PCX, already indexed BMP) and both output kinds must
// give the same 8-bit result.
TEST(vendrix_reduce, four_colors_into_256_open_entries)
{
    vendrix_test::scratch_dir scratch;
    // Nested loops run 3 sources x 2 outputs = 6 reductions, each traced by SCOPED_TRACE so a
    // failure names its pair.
    for (const char* source : {"four.bmp", "four.pcx", "four-indexed.bmp"}) {
        for (const char* output : {"out.bmp", "out.PcX"}) {
            SCOPED_TRACE(std::string(source) + " -> " + output);
            const run_result result = run({fixture(source), scratch.file(output)});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err, "");  // standard error is no terminal: no bar
            const std::vector<std::uint8_t> bytes = vendrix_test::read_file(scratch.file(output));
            ASSERT_GE(bytes.size(), 2u);
            // Only out.bmp may start with the BMP magic "BM"; out.PcX must not, which shows the
            // output format is picked from the extension without regard to case.
            EXPECT_EQ(bytes[0] == 'B' && bytes[1] == 'M', std::string(output) == "out.bmp");
            vendrix::bitmap image;
            image.create_load(scratch.file(output));
            EXPECT_EQ(image.bits_per_pixel(), 8);
            // The eight pixels of the 4 x 2 fixture map to the four used entries; each color
            // appears twice, so no pixel is lost or merged.
            EXPECT_EQ(indices(image), (std::vector<int>{3, 1, 0, 2, 2, 0, 1, 3}));
            EXPECT_EQ(entry(image, 0), BLUE);
            EXPECT_EQ(entry(image, 1), GREEN);
            EXPECT_EQ(entry(image, 2), GREY);
            EXPECT_EQ(entry(image, 3), RED);
            // All 252 entries past the four colors stay black, since nothing asks for them.
            for (int i = 4; i < 256; ++i)
                ASSERT_EQ(entry(image, i), BLACK) << i;
        }
    }
}

// With --fixed 0-1 and --unusable 4-255 only entries 2 and 3 are open.
TEST(vendrix_reduce, fixed_entries_equal_to_source_colors_are_used)
{
    vendrix_test::scratch_dir scratch;
    const run_result result =
        run({"--fixed", "0-1", "--unusable", "4-255", fixture("black-red-green.bmp"), scratch.file("out.bmp")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    vendrix::bitmap image;
    image.create_load(scratch.file("out.bmp"));
    // Black pixels take fixed entry 0, whose color already equals theirs, so the open entries 2
    // and 3 are left for green and red; fixed entry 1, also black, is never picked because entry 0
    // matches first.
    EXPECT_EQ(indices(image), (std::vector<int>{0, 3, 2, 2, 0, 3}));
    EXPECT_EQ(entry(image, 0), BLACK);
    EXPECT_EQ(entry(image, 1), BLACK);
    EXPECT_EQ(entry(image, 2), GREEN);
    EXPECT_EQ(entry(image, 3), RED);
}

// --stats prints the comparison with the source on standard output; --refine keeps an image that
// the exact mode already reduces without loss as it is.
TEST(vendrix_reduce, stats_and_refine)
{
    vendrix_test::scratch_dir scratch;
    // Runs once without and once with --refine; both must print the same lossless statistics and
    // give the same indices.
    for (const bool refine : {false, true}) {
        SCOPED_TRACE(refine ? "--refine" : "exact");
        std::vector<std::string> arguments = {"--stats", fixture("four.bmp"), scratch.file("out.bmp")};
        if (refine)
            arguments.insert(arguments.begin(), "--refine");
        const run_result result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Four colors in 256 open entries reduce without loss: PSNR is infinite, both errors are
        // zero and four entries are used.
        EXPECT_EQ(result.out, "PSNR: inf dB\nmean color error: 0.00\nlargest color error: 0.00\nentries used: 4\n");
        vendrix::bitmap image;
        image.create_load(scratch.file("out.bmp"));
        EXPECT_EQ(indices(image), (std::vector<int>{3, 1, 0, 2, 2, 0, 1, 3}));
        EXPECT_EQ(entry(image, 0), BLUE);
        EXPECT_EQ(entry(image, 3), RED);
    }
    // Two fixed black entries and no open one: every pixel becomes entry 0; four of the six pixels
    // (red and green) lie 255 away, so the mean squared channel error is 4 * 255^2 / 18 and the
    // PSNR 10 log10(4.5) dB.
    const run_result lossy = run({"--stats", "--refine", "--fixed", "0-1", "--unusable", "2-255",
                                  fixture("black-red-green.bmp"), scratch.file("lossy.bmp")});
    // Mean color error: four of six pixels lie 255 from black, so 4 * 255 / 6 = 170.00; largest is
    // 255.00, and only entry 0 is used.
    ASSERT_EQ(lossy.exitCode, 0) << lossy.err;
    EXPECT_EQ(lossy.out, "PSNR: 6.53 dB\nmean color error: 170.00\nlargest color error: 255.00\nentries used: 1\n");
    // Nothing on standard output without --stats.
    EXPECT_EQ(run({"--refine", fixture("four.bmp"), scratch.file("quiet.bmp")}).out, "");
}

// Checks that fixed and unusable entries keep the colors of a --palette file while open entries
// take source colors, and that --save-palette writes the final palette.
TEST(vendrix_reduce, palette_file_colors_stay_in_fixed_and_unusable_entries)
{
    vendrix_test::scratch_dir scratch;
    vendrix::palette start;
    // Each entry i starts as (i, 255 - i, 7), so any entry the reduction leaves alone is easy to
    // recognize; entry 0 is (0, 255, 7).
    for (int i = 0; i < 256; ++i)
        start.i_colors[i] = vendrix::color(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7);
    // Entry 1 is fixed and set to red, a color the source holds, so the red pixels should land on
    // it instead of taking an open entry.
    start.i_colors[1] = RED;  // a fixed entry equal to a source color
    vendrix::palettesaver().save_as(start, scratch.file("start.pal"));

    // Fixed 0-1 and unusable 4-255 leave only entries 2 and 3 open for the source's black and
    // green; --palette-format riff forces the format even though the name ends in .pal.
    const run_result result = run({"--palette", scratch.file("start.pal"), "--fixed", "0-1", "--unusable", "4-255",
                                   "--save-palette", scratch.file("final.pal"), "--palette-format", "riff",
                                   fixture("black-red-green.bmp"), scratch.file("out.bmp")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    vendrix::bitmap image;
    image.create_load(scratch.file("out.bmp"));
    // Fixed entry 0 keeps its palette-file color, not black, even though the source has black
    // pixels.
    EXPECT_EQ(entry(image, 0), vendrix::color(0, 255, 7));
    EXPECT_EQ(entry(image, 1), RED);
    // Every unusable entry keeps the start palette's color unchanged.
    for (int i = 4; i < 256; ++i)
        ASSERT_EQ(entry(image, i), start.i_colors[i]) << i;
    // Red pixels use the fixed entry holding red.
    const std::vector<int> got = indices(image);
    // Pixels 1 and 5 are the red ones in black-red-green.bmp (see the indices {0, 3, 2, 2, 0, 3}
    // above), so both must use fixed entry 1.
    EXPECT_EQ(got[1], 1);
    EXPECT_EQ(got[5], 1);

    // The saved palette is a RIFF palette whatever its extension, and holds the final colors.
    const std::vector<std::uint8_t> saved = vendrix_test::read_file(scratch.file("final.pal"));
    // 256 entries of four bytes each make 1024 bytes; the other 24 are the RIFF and palette
    // headers.
    ASSERT_EQ(saved.size(), 1048u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "RIFF");
    vendrix::paletteloader loader;
    const vendrix::palette& loaded = loader.load_from(scratch.file("final.pal"));
    // The saved palette must match the image's palette entry for entry, fixed, open and unusable
    // alike.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(loaded.i_colors[i], entry(image, i)) << i;

    // Without a format the extension decides: .act writes an Adobe table.
    ASSERT_EQ(run({"--save-palette", scratch.file("final.act"), fixture("four.bmp"), scratch.file("o2.bmp")}).exitCode,
              0);
    // An .act table is 256 entries of three bytes, 768 bytes with nothing else.
    EXPECT_EQ(vendrix_test::read_file(scratch.file("final.act")).size(), 768u);
}

// A missing file and a file that is no palette must both stop the run with exit 1 before OUTPUT is
// created.
TEST(vendrix_reduce, unreadable_palette_file_fails_before_anything_is_written)
{
    vendrix_test::scratch_dir scratch;
    // "hello" fits no palette format, so the loader has to reject it.
    vendrix_test::write_file(scratch.file("not-a-palette.txt"), std::string("hello"));
    for (const std::string& palette : {scratch.file("missing.pal"), scratch.file("not-a-palette.txt")}) {
        const run_result result = run({"--palette", palette, fixture("four.bmp"), scratch.file("out.bmp")});
        EXPECT_EQ(result.exitCode, 1);
        // rfind with position 0 tests that standard error starts with the program name and the
        // palette path; the reason after it comes from the loader and is left open.
        EXPECT_EQ(result.err.rfind("vendrix-reduce: " + palette + ": ", 0), 0u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out.bmp")));
    }
}

// Both are refused before the source is read: nothing is written, an existing OUTPUT stays.
TEST(vendrix_reduce, nothing_usable_and_unknown_output_format_are_usage_errors_that_write_nothing)
{
    vendrix_test::scratch_dir scratch;
    vendrix_test::write_file(scratch.file("keep.bmp"), std::string("earlier file"));
    // Each case pairs the arguments with the message that must follow "vendrix-reduce: ".
    struct refused_case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Two cases refuse every entry being unusable and two refuse an OUTPUT whose extension names
    // no writable format (.tga or none); each second case adds --save-palette to show that no
    // palette file is written either.
    const refused_case cases[] = {
        {{"--unusable", "0-255", fixture("four.bmp"), scratch.file("out.bmp")},
         "every entry is marked \"Don't Use\": no entry is left for any pixel"},
        {{"--unusable", "0-255", "--save-palette", scratch.file("final.pal"), fixture("four.bmp"),
          scratch.file("keep.bmp")},
         "every entry is marked \"Don't Use\": no entry is left for any pixel"},
        {{fixture("four.bmp"), scratch.file("out.tga")},
         "OUTPUT '" + scratch.file("out.tga") + "' names no format vendrix-reduce writes (use .bmp, .pcx or .png)"},
        {{"--save-palette", scratch.file("final.pal"), fixture("four.bmp"), scratch.file("out")},
         "OUTPUT '" + scratch.file("out") + "' names no format vendrix-reduce writes (use .bmp, .pcx or .png)"},
    };
    for (const refused_case& test : cases) {
        const run_result result = run(test.arguments);
        // Exit 2 marks a usage error, unlike exit 1 for failures while running.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "vendrix-reduce: " + test.says + "\nTry 'vendrix-reduce --help' for more information.\n");
        // Only keep.bmp may remain: neither out.bmp, out.tga, out nor final.pal may appear.
        EXPECT_EQ(vendrix_test::folder_entries(scratch.path()), std::vector<std::string>{"keep.bmp"});
        // keep.bmp, named as OUTPUT in the second case, must still hold its earlier bytes.
        EXPECT_EQ(vendrix_test::read_file(scratch.file("keep.bmp")),
                  vendrix_test::bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));
    }
}

// The palette cannot be saved (its folder does not exist, or a folder has its name): the image,
// written first, is not put in place either, an existing OUTPUT keeps its contents and no
// temporary file stays.
TEST(vendrix_reduce, palette_that_cannot_be_saved_leaves_the_image_unwritten)
{
    vendrix_test::scratch_dir scratch;
    // A folder with this name stands in the way of the second palette path.
    std::filesystem::create_directory(scratch.file("a-folder"));
    vendrix_test::write_file(scratch.file("keep.pcx"), std::string("earlier file"));
    const std::vector<std::string> before = {"a-folder", "keep.pcx"};
    // Two ways the palette write fails, each tried with a new output name and with an existing
    // output, four runs in all.
    for (const std::string& palette : {scratch.file("no-such-folder/final.pal"), scratch.file("a-folder")}) {
        for (const std::string& output : {scratch.file("new.bmp"), scratch.file("keep.pcx")}) {
            SCOPED_TRACE(palette + ", " + output);
            const run_result result = run({"--save-palette", palette, fixture("four.bmp"), output});
            EXPECT_EQ(result.exitCode, 1);
            // The message names the palette path twice: once as the prefix and once inside the
            // write error.
            EXPECT_EQ(result.err, "vendrix-reduce: " + palette + ": Failed to write to file " + palette + ".\n");
            // No new file (image, palette or temporary) may appear next to a-folder and keep.pcx.
            EXPECT_EQ(vendrix_test::folder_entries(scratch.path()), before);
            // The palette path that names a-folder must not leave anything inside that folder.
            EXPECT_TRUE(vendrix_test::folder_entries(scratch.file("a-folder")).empty());
            EXPECT_EQ(vendrix_test::read_file(scratch.file("keep.pcx")),
                      vendrix_test::bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));
        }
    }
}

// With -v the reduction's whole log goes to standard error, line for line.
TEST(vendrix_reduce, verbose_prints_the_whole_log)
{
    vendrix_test::scratch_dir scratch;
    // --unusable 4-255 leaves entries 0-3 open, hence "4 open colors" below.
    const run_result result = run({"-v", "--unusable", "4-255", fixture("four.bmp"), scratch.file("out.bmp")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Worked numbers: four.bmp has 8 pixels and 4 unique colors, and the 4 open entries are all
    // filled, so "0 colors unused".
    EXPECT_EQ(result.err,
              "Looking at the given palette...done.\n"
              "    0 fixed colors.\n"
              "    4 open colors.\n"
              "    8 pixels in bitmap.\n"
              "Counting all the colors in the source bitmap...done.\n"
              "    4 unique colors found.\n"
              "Beginning color subdivision...\n"
              "Color subdivision complete.\n"
              "    0 colors unused.\n"
              "Arranging the final palette colors...done.\n"
              "Filling in the palette...done\n"
              "Indexing each pixel...done.\n"
              "Color reduction complete.\n");
}

// Each failure exits 1 and must leave the existing OUTPUT file untouched.
TEST(vendrix_reduce, failures_exit_1_and_leave_the_output_alone)
{
    vendrix_test::scratch_dir scratch;
    const std::string output = scratch.file("keep.bmp");
    vendrix_test::write_file(output, std::string("earlier file"));

    // mono.bmp has a depth outside the supported 32, 24, 16 and 8 bits, so it is refused with no
    // file prefix.
    const run_result depth = run({fixture("mono.bmp"), output});
    EXPECT_EQ(depth.exitCode, 1);
    EXPECT_EQ(depth.err, "vendrix-reduce: Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.\n");

    // With --verbose the same failure adds a Debug section naming the core function that refused
    // the depth.
    const run_result depthVerbose = run({"--verbose", fixture("mono.bmp"), output});
    EXPECT_EQ(depthVerbose.exitCode, 1);
    EXPECT_NE(depthVerbose.err.find("\nDebug:\ntilesetbitmap::create_indexed\tSource bitmap bits per pixel is "
                                    "unsupported.\n"),
              std::string::npos)
        << depthVerbose.err;

    // A missing source is named in the message; the reason that follows comes from the system and
    // is only checked as a prefix.
    const run_result missing = run({scratch.file("no-such.bmp"), output});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.rfind("vendrix-reduce: " + scratch.file("no-such.bmp") + ": ", 0), 0u) << missing.err;

    // After all three failures keep.bmp still holds "earlier file".
    EXPECT_EQ(vendrix_test::read_file(output),
              vendrix_test::bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));

    // OUTPUT in a folder that does not exist fails with exit 1 and must not create that folder.
    const run_result unwritable = run({fixture("four.bmp"), scratch.file("no-such-folder/out.bmp")});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("no-such-folder")));
}

// Bad arguments exit 2 with the message and a hint line; --help and --version exit 0 and print to
// standard output.
TEST(vendrix_reduce, usage_errors_exit_2_with_a_hint)
{
    struct usage_case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Cases: no arguments, an entry above 255, a reversed range, an entry marked by both options,
    // text that is no entry, and an unknown option.
    const usage_case cases[] = {
        {{}, "missing SOURCE and OUTPUT"},
        {{"--fixed", "300", "a", "b"}, "--fixed: entry 300 is out of range 0..255"},
        {{"--fixed", "9-2", "a", "b"}, "--fixed: range 9-2 is reversed"},
        {{"--fixed", "0-9", "--unusable", "9", "a", "b"}, "--unusable: entry 9 is already marked by the other option"},
        {{"--unusable", "x", "a", "b"}, "--unusable: 'x' is not an entry number or a range like 0-15"},
        {{"--frobnicate", "a", "b"}, "unknown option --frobnicate"},
    };
    for (const usage_case& test : cases) {
        const run_result result = run(test.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "vendrix-reduce: " + test.says + "\nTry 'vendrix-reduce --help' for more information.\n");
    }
    const run_result help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind at position 0 checks only how the help text starts, so the rest can change freely.
    EXPECT_EQ(help.out.rfind("Usage: vendrix-reduce [options] SOURCE OUTPUT\n", 0), 0u);
    const run_result version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("vendrix-reduce ", 0), 0u);
}

// Ctrl-C is delivered while the program is held at its first log line (its standard error is a
// full pipe), so the cancel is seen at the first poll after it, whatever the machine's speed.
TEST(vendrix_reduce, interrupt_cancels_with_130_and_writes_nothing)
{
    vendrix_test::scratch_dir scratch;
    const std::string output = scratch.file("keep.pcx");
    vendrix_test::write_file(output, std::string("earlier file"));

    // Standard error gets a pipe the test fills first, standard output a plain one.
    int errPipe[2], outPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    ASSERT_EQ(pipe(outPipe), 0);
    // Fill the pipe so the program's first write to standard error blocks.
    const int flags = fcntl(errPipe[1], F_GETFL);
    fcntl(errPipe[1], F_SETFL, flags | O_NONBLOCK);
    // Whole 4096-byte blocks first, then single bytes until not even one more fits, so the pipe is
    // full to the last byte.
    const std::string filler(4096, 'x');
    // filled counts every filler byte, so the program's own output can be cut off exactly after
    // draining.
    std::size_t filled = 0;
    while (write(errPipe[1], filler.data(), filler.size()) > 0)
        filled += filler.size();
    char byte = 'x';
    while (write(errPipe[1], &byte, 1) > 0)
        ++filled;
    // Blocking is restored because the child shares this open pipe; without it the child's first
    // log write would fail instead of waiting.
    fcntl(errPipe[1], F_SETFL, flags);

    // Spawned with the interrupt blocked: it stays pending until the program has its handler.
    const pid_t pid = spawn({"--verbose", fixture("four.bmp"), output}, outPipe[1], errPipe[1], true);
    ASSERT_GT(pid, 0);
    // The parent's write ends are closed so drain sees end of file once the child exits.
    close(errPipe[1]);
    close(outPipe[1]);
    // SIGINT is sent at once and stays pending; the child's write to standard error waits until
    // drain starts reading.
    ASSERT_EQ(kill(pid, SIGINT), 0);
    // Reading empties the pipe, which lets the held write go on; drain returns when the child has
    // closed standard error.
    const std::string err = drain(errPipe[0]);
    close(errPipe[0]);
    close(outPipe[0]);
    // 130 is 128 + 2, the usual shell status for an interrupt by SIGINT (signal 2).
    EXPECT_EQ(wait_for(pid), 130);
    // Cutting the filler bytes leaves only what the program wrote.
    const std::string log = err.substr(filled);
    // The log stops after the three lines of the first step and ends with the cancel message; with
    // 0 fixed and no --unusable all 256 entries are open.
    EXPECT_EQ(log,
              "Looking at the given palette...done.\n    0 fixed colors.\n    256 open colors.\n"
              "vendrix-reduce: cancelled; nothing written\n");
    // The cancelled run must not have replaced keep.pcx.
    EXPECT_EQ(vendrix_test::read_file(output),
              vendrix_test::bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));
}

// PNG sources, plain and indexed, must give the same indices and colors as the BMP fixtures,
// written as PNG or BMP.
TEST(vendrix_reduce, png_sources_and_outputs_give_what_the_same_image_as_bmp_gives)
{
    vendrix_test::scratch_dir scratch;
    for (const char* source : {"four.png", "four-indexed.png"}) {
        for (const char* output : {"out.png", "OUT.PNG", "out.bmp"}) {
            SCOPED_TRACE(std::string(source) + " -> " + output);
            const run_result result = run({fixture(source), scratch.file(output)});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const std::vector<std::uint8_t> bytes = vendrix_test::read_file(scratch.file(output));
            ASSERT_GE(bytes.size(), 4u);
            // The PNG signature starts with byte 0x89 then 'P'; OUT.PNG shows the extension is
            // matched without regard to case, while out.bmp must not have it.
            EXPECT_EQ(bytes[0] == 0x89 && bytes[1] == 'P', std::string(output) != "out.bmp");
            vendrix::bitmap image;
            image.create_load(scratch.file(output));
            EXPECT_EQ(image.bits_per_pixel(), 8);
            EXPECT_EQ(indices(image), (std::vector<int>{3, 1, 0, 2, 2, 0, 1, 3}));
            EXPECT_EQ(entry(image, 0), BLUE);
            EXPECT_EQ(entry(image, 3), RED);
        }
    }

    // A larger image of many colors, written by the core as BMP and as PNG: the reductions agree.
    vendrix::bitmap many;
    // A 61 x 37 24-bit image; 61 * 3 = 183 bytes of each row are filled, so any row padding is
    // left as create made it.
    many.create(61, 37, 24);
    for (int row = 0; row < 37; ++row)
        for (int i = 0; i < 61 * 3; ++i)
            many.pixel_bytes()[row * many.stride() + i] = static_cast<std::uint8_t>((row * 53 + i * 29) ^ (i * row));
    many.save(scratch.file("many.bmp"), vendrix::bitmap::bmp_file);
    many.save(scratch.file("many.png"), vendrix::bitmap::png_file);
    // Fixed 0-3 and unusable 200-255 leave entries 4-199 open, 196 in all.
    ASSERT_EQ(
        run({"--fixed", "0-3", "--unusable", "200-255", scratch.file("many.bmp"), scratch.file("a.bmp")}).exitCode, 0);
    ASSERT_EQ(
        run({"--fixed", "0-3", "--unusable", "200-255", scratch.file("many.png"), scratch.file("b.png")}).exitCode, 0);
    vendrix::bitmap fromBmp, fromPng;
    fromBmp.create_load(scratch.file("a.bmp"));
    fromPng.create_load(scratch.file("b.png"));
    // The same pixels from a BMP and a PNG file must give the same indices and the same 256
    // entries, so the file format does not change the reduction.
    EXPECT_EQ(indices(fromBmp), indices(fromPng));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(entry(fromBmp, i), entry(fromPng, i)) << i;
}

// --transparent 7 sends pixels with alpha below 128 to entry 7 in every output format.
TEST(vendrix_reduce, transparent_pixels_become_the_chosen_entry)
{
    vendrix_test::scratch_dir scratch;
    // The two pixels with alpha below 128 become entry 7, which no other pixel gets.
    for (const char* output : {"out.bmp", "out.pcx", "out.png"}) {
        SCOPED_TRACE(output);
        const run_result result = run({"--transparent", "7", fixture("four-transparent.png"), scratch.file(output)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        vendrix::bitmap image;
        image.create_load(scratch.file(output));
        // Only the PNG output carries alpha, so it is checked by its bytes instead of its indices.
        if (std::string(output) == "out.png") {
            // Entry 7 is marked transparent, so the file reads back with alpha.
            ASSERT_EQ(image.bits_per_pixel(), 32);
            // Each pixel of the 32-bit read-back takes four bytes, the fourth being alpha, so
            // these are the alpha bytes of x = 0..3.
            const int alphaOffsets[] = {3, 7, 11, 15};
            // (1 - y) turns top row y into the memory row, as memory holds the last row first (see
            // save_image); in both rows only x = 2 is transparent.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(image.pixel_bytes()[(1 - y) * image.stride() + alphaOffsets[x]], x == 2 ? 0 : 255);
            continue;
        }
        // Positions 2 and 6 are the transparent pixels, (2, 0) and (2, 1); no opaque pixel gets
        // entry 7.
        EXPECT_EQ(indices(image), (std::vector<int>{3, 1, 7, 2, 2, 0, 7, 3}));
        // Entry 7 holds no color of its own, so it stays black.
        EXPECT_EQ(entry(image, 7), BLACK);
    }
    // The PNG written above is checked for its transparency chunk.
    const std::vector<std::uint8_t> png = vendrix_test::read_file(scratch.file("out.png"));
    // In PNG a paletted image's tRNS chunk lists one alpha per entry up to the last that is not
    // opaque: length 8, seven 0xFF then 0x00, so only entry 7 is transparent.
    EXPECT_NE(
        std::string(png.begin(), png.end()).find(std::string("\0\0\0\x08tRNS\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 16)),
        std::string::npos);

    // Without the option the alpha is ignored and one note says how to keep it.
    const run_result plain = run({fixture("four-transparent.png"), scratch.file("plain.bmp")});
    ASSERT_EQ(plain.exitCode, 0);
    // The two note lines appear once for this source and name it.
    EXPECT_EQ(plain.err, "vendrix-reduce: " + fixture("four-transparent.png") +
                             " has transparent pixels; they are reduced by their colors as if opaque.\n"
                             "vendrix-reduce: to keep them transparent, give --transparent N (they become palette "
                             "entry N).\n");
    vendrix::bitmap image;
    image.create_load(scratch.file("plain.bmp"));
    // The transparent (9, 9, 9) pixel keeps a color of its own: nearest black, not entry 7.
    EXPECT_EQ(entry(image, image.index_at(2, 0)), vendrix::color(9, 9, 9));
}

// A GIMP palette is read as --palette and a hex palette written by --save-palette; then four other
// output formats are told apart by their first byte.
TEST(vendrix_reduce, palettes_of_todays_tools_in_and_out)
{
    vendrix_test::scratch_dir scratch;
    // The file has the GIMP header, a name line, a comment line, a color with a name and one
    // without.
    vendrix_test::write_file(scratch.file("start.gpl"),
                             std::string("GIMP Palette\nName: start\n# fixed\n1 2 3 one\n4 5 6\n"));
    // Fixed 0-1 keeps the two GIMP colors in entries 0 and 1; the .hex extension picks the hex
    // format.
    const run_result result = run({"--palette", scratch.file("start.gpl"), "--fixed", "0-1", "--save-palette",
                                   scratch.file("final.hex"), fixture("four.png"), scratch.file("out.png")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    vendrix::paletteloader loader;
    const vendrix::palette& final = loader.load_from(scratch.file("final.hex"));
    EXPECT_EQ(final.i_colors[0], vendrix::color(1, 2, 3));
    EXPECT_EQ(final.i_colors[1], vendrix::color(4, 5, 6));
    const std::string hex = [&] {
        const std::vector<std::uint8_t> bytes = vendrix_test::read_file(scratch.file("final.hex"));
        return std::string(bytes.begin(), bytes.end());
    }();
    // Hex format: six hex digits per entry and one entry per line, so the first two entries fill
    // 14 characters.
    EXPECT_EQ(hex.substr(0, 14), "010203\n040506\n");

    for (const auto& [format, firstByte] :
         std::vector<std::pair<std::string, char>>{{"gpl", 'G'}, {"txt", ';'}, {"paintnet", ';'}, {"png", '\x89'}}) {
        const std::string path = scratch.file("final-" + format);
        ASSERT_EQ(run({"--palette-format", format, "--save-palette", path, fixture("four.png"), scratch.file("o.bmp")})
                      .exitCode,
                  0)
            << format;
        // at(0) throws instead of reading past the end if the file is empty.
        EXPECT_EQ(static_cast<char>(vendrix_test::read_file(path).at(0)), firstByte) << format;
    }
}

// Reducing several images with one palette (-o DIR). The small images are made here with the core
// and saved in the scratch folder; each test says what they hold.
namespace {

// Saves a 24-bit image of p_width x p_height whose pixels, top row first, are p_pixels.
void save_image(const std::string& p_path, int p_width, int p_height, const std::vector<vendrix::color>& p_pixels,
                vendrix::bitmap::FileType p_format)
{
    // The core writes 24-bit pixels in blue, green, red order.
    vendrix::bitmap image;
    image.create(p_width, p_height, 24);
    for (int y = 0; y < p_height; ++y) {
        for (int x = 0; x < p_width; ++x) {
            const vendrix::color& pixel = p_pixels[static_cast<std::size_t>(y * p_width + x)];
            // Memory rows run bottom first, so top row y goes to memory row p_height - 1 - y;
            // p_pixels lists the top row first.
            std::uint8_t* out = image.pixel_bytes() + (p_height - 1 - y) * image.stride() + 3 * x;
            out[0] = pixel.i_blue;
            out[1] = pixel.i_green;
            out[2] = pixel.i_red;
        }
    }
    image.save(p_path, p_format);
}

// The bytes of "earlier file", as write_file wrote them in other tests, to check that an existing
// result is untouched.
const vendrix_test::bytes EARLIER = {'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'f', 'i', 'l', 'e'};

}  // namespace

// warm.bmp (2 x 1: red, grey) and cool.png (1 x 2: blue over green) hold the four colors of
// four.bmp: together they get its palette (entry 0 blue, 1 green, 2 grey, 3 red, the rest black).
TEST(vendrix_reduce, images_reduced_together_share_one_palette)
{
    vendrix_test::scratch_dir scratch;
    // warm.bmp is 2 x 1 (red, grey) and cool.png is 1 x 2 (blue over green).
    save_image(scratch.file("warm.bmp"), 2, 1, {RED, GREY}, vendrix::bitmap::bmp_file);
    save_image(scratch.file("cool.png"), 1, 2, {BLUE, GREEN}, vendrix::bitmap::png_file);
    std::filesystem::create_directory(scratch.file("out"));
    // With -o every positional is a SOURCE; the results go into out under their sources' names.
    const run_result result = run({"--stats", "--save-palette", scratch.file("shared.pal"), "-o", scratch.file("out"),
                                   scratch.file("warm.bmp"), scratch.file("cool.png")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string exact = "    PSNR: inf dB\n    mean color error: 0.00\n    largest color error: 0.00\n";
    // --stats prints each image indented under its name, then "all 2 images" for the shared
    // palette: 2 entries per image, 4 in all.
    EXPECT_EQ(result.out, scratch.file("warm.bmp") + ":\n" + exact + "    entries used: 2\n" +
                              scratch.file("cool.png") + ":\n" + exact + "    entries used: 2\nall 2 images:\n" +
                              exact + "    entries used: 4\n");
    // Each result has its source's format and name.
    EXPECT_EQ(vendrix_test::folder_entries(scratch.file("out")), (std::vector<std::string>{"cool.png", "warm.bmp"}));
    vendrix::bitmap warm, cool;
    warm.create_load(scratch.file("out/warm.bmp"));
    cool.create_load(scratch.file("out/cool.png"));
    // warm's red and grey take entries 3 and 2; cool's blue and green take 0 and 1, the same order
    // as four.bmp's palette.
    EXPECT_EQ(indices(warm), (std::vector<int>{3, 2}));
    EXPECT_EQ(indices(cool), (std::vector<int>{0, 1}));
    vendrix::paletteloader loader;
    const vendrix::palette& shared = loader.load_from(scratch.file("shared.pal"));
    for (const vendrix::bitmap* image : {&warm, &cool}) {
        EXPECT_EQ(entry(*image, 0), BLUE);
        EXPECT_EQ(entry(*image, 1), GREEN);
        EXPECT_EQ(entry(*image, 2), GREY);
        EXPECT_EQ(entry(*image, 3), RED);
        // Both images carry the same 256 entries as shared.pal.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(entry(*image, i), shared.i_colors[i]) << i;
    }

    // --format writes every result in one format; --verbose prints the reduction's log once and a
    // line for each image.
    const run_result pcx = run({"--verbose", "--format", "pcx", "-o", scratch.file("out"), scratch.file("warm.bmp"),
                                scratch.file("cool.png")});
    ASSERT_EQ(pcx.exitCode, 0) << pcx.err;
    // The log counts 2 + 2 = 4 pixels and 4 unique colors, leaving 256 - 4 = 252 entries unused;
    // then one "Indexing" line per source in command order.
    EXPECT_EQ(pcx.err,
              "Looking at the given palette...done.\n"
              "    0 fixed colors.\n"
              "    256 open colors.\n"
              "    4 pixels in bitmap.\n"
              "Counting all the colors in the source bitmap...done.\n"
              "    4 unique colors found.\n"
              "Beginning color subdivision...\n"
              "Color subdivision complete.\n"
              "    252 colors unused.\n"
              "Arranging the final palette colors...done.\n"
              "Filling in the palette...done\n"
              "Indexing each pixel...done.\n"
              "Color reduction complete.\n"
              "Indexing " +
                  scratch.file("warm.bmp") + "...done.\nIndexing " + scratch.file("cool.png") + "...done.\n");
    // The earlier results stay, and the new ones have the .pcx extension whatever their source
    // was.
    EXPECT_EQ(vendrix_test::folder_entries(scratch.file("out")),
              (std::vector<std::string>{"cool.pcx", "cool.png", "warm.bmp", "warm.pcx"}));
    vendrix::bitmap coolPcx;
    coolPcx.create_load(scratch.file("out/cool.pcx"));
    EXPECT_EQ(indices(coolPcx), (std::vector<int>{0, 1}));
}

// The colors of all images are counted together, each pixel alike: the shared palette and each
// image's indices are those of one image that holds all their pixels, the first image's rows at
// the bottom. The second image is twice as wide, so each of its rows is two rows of that image.
TEST(vendrix_reduce, images_reduced_together_give_what_one_image_of_all_their_pixels_gives)
{
    vendrix_test::scratch_dir scratch;
    // A byte pattern per row and byte; p_seed 101 makes the wide image differ from the narrow one.
    const auto shade = [](int p_row, int p_byte, int p_seed) {
        return static_cast<std::uint8_t>((p_row * 53 + p_byte * 29 + p_seed) ^ (p_byte * p_row));
    };
    // stacked is 61 wide and 37 + 2 * 10 = 57 rows: the narrow image's rows then two rows for each
    // wide row.
    vendrix::bitmap narrow, wide, stacked;
    narrow.create(61, 37, 24);
    wide.create(122, 10, 24);
    stacked.create(61, 57, 24);
    for (int row = 0; row < 37; ++row)
        for (int i = 0; i < 61 * 3; ++i)
            narrow.pixel_bytes()[row * narrow.stride() + i] = stacked.pixel_bytes()[row * stacked.stride() + i] =
                shade(row, i, 0);
    for (int row = 0; row < 10; ++row) {
        for (int i = 0; i < 122 * 3; ++i) {
            // Bytes 0-182 of a wide row go to one stacked row and 183-365 to the next; for example
            // wide row 3, byte 200 lands in stacked row 37 + 6 + 1 = 44, byte 200 % 183 = 17.
            const int stackedRow = 37 + 2 * row + i / (61 * 3);
            wide.pixel_bytes()[row * wide.stride() + i] =
                stacked.pixel_bytes()[stackedRow * stacked.stride() + i % (61 * 3)] = shade(row, i, 101);
        }
    }
    narrow.save(scratch.file("narrow.bmp"), vendrix::bitmap::bmp_file);
    wide.save(scratch.file("wide.bmp"), vendrix::bitmap::bmp_file);
    stacked.save(scratch.file("stacked.bmp"), vendrix::bitmap::bmp_file);
    std::filesystem::create_directory(scratch.file("out"));

    // Exact and --refine are both checked, as both must treat the two sources as one image.
    for (const bool refine : {false, true}) {
        SCOPED_TRACE(refine ? "--refine" : "exact");
        std::vector<std::string> marks = {"--fixed", "0-3", "--unusable", "200-255"};
        if (refine)
            marks.push_back("--refine");
        // Both runs share the same marks; together reduces the two sources into out, alone reduces
        // stacked.bmp into all.bmp.
        std::vector<std::string> together = marks, alone = marks;
        together.insert(together.end(),
                        {"-o", scratch.file("out"), scratch.file("narrow.bmp"), scratch.file("wide.bmp")});
        alone.insert(alone.end(), {scratch.file("stacked.bmp"), scratch.file("all.bmp")});
        ASSERT_EQ(run(together).exitCode, 0);
        ASSERT_EQ(run(alone).exitCode, 0);
        vendrix::bitmap all, narrowResult, wideResult;
        all.create_load(scratch.file("all.bmp"));
        narrowResult.create_load(scratch.file("out/narrow.bmp"));
        wideResult.create_load(scratch.file("out/wide.bmp"));
        // Every palette entry must match the single-image result, fixed, unusable and open alike.
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(entry(narrowResult, i), entry(all, i)) << i;
            ASSERT_EQ(entry(wideResult, i), entry(all, i)) << i;
        }
        // Pixel by pixel, in memory order.
        const auto stackedIndex = [&](int p_row, int p_x) { return all.pixel_bytes()[p_row * all.stride() + p_x]; };
        for (int row = 0; row < 37; ++row)
            for (int x = 0; x < 61; ++x)
                ASSERT_EQ(narrowResult.pixel_bytes()[row * narrowResult.stride() + x], stackedIndex(row, x));
        // Half x / 61 picks the lower or upper stacked row, and x % 61 the pixel within it.
        for (int row = 0; row < 10; ++row)
            for (int x = 0; x < 122; ++x)
                ASSERT_EQ(wideResult.pixel_bytes()[row * wideResult.stride() + x],
                          stackedIndex(37 + 2 * row + x / 61, x % 61));
    }
}

// One SOURCE with -o gives the very bytes of the two-name form, palette file included.
TEST(vendrix_reduce, one_source_into_a_folder_gives_the_bytes_of_the_two_name_form)
{
    vendrix_test::scratch_dir scratch;
    std::filesystem::create_directory(scratch.file("out"));
    struct single_case {
        std::vector<std::string> options;
        std::string source;
        std::string name;
    };
    // Each case gives options, a fixture and the result name; --format png turns four-indexed.bmp
    // into four-indexed.png.
    const single_case cases[] = {
        {{}, "four.bmp", "four.bmp"},
        {{"--refine", "--fixed", "0-1"}, "four.pcx", "four.pcx"},
        {{"--transparent", "7"}, "four-transparent.png", "four-transparent.png"},
        {{"--format", "png", "--unusable", "100-255"}, "four-indexed.bmp", "four-indexed.png"},
    };
    for (const single_case& test : cases) {
        SCOPED_TRACE(test.source);
        std::vector<std::string> intoFolder = test.options, twoNames = test.options;
        // The folder form writes a.pal and the two-name form b.pal, so both palette files can be
        // compared byte for byte.
        intoFolder.insert(intoFolder.end(),
                          {"--save-palette", scratch.file("a.pal"), "-o", scratch.file("out"), fixture(test.source)});
        // The two-name form knows no --format: the name's extension says it.
        std::erase(twoNames, "--format");
        std::erase(twoNames, "png");
        twoNames.insert(twoNames.end(),
                        {"--save-palette", scratch.file("b.pal"), fixture(test.source), scratch.file(test.name)});
        const run_result folder = run(intoFolder);
        const run_result direct = run(twoNames);
        ASSERT_EQ(folder.exitCode, 0) << folder.err;
        ASSERT_EQ(direct.exitCode, 0) << direct.err;
        // The two forms must write identical image bytes, not just equal pixels.
        EXPECT_EQ(vendrix_test::read_file(scratch.file("out/" + test.name)),
                  vendrix_test::read_file(scratch.file(test.name)));
        EXPECT_EQ(vendrix_test::read_file(scratch.file("a.pal")), vendrix_test::read_file(scratch.file("b.pal")));
    }
    // The four cases leave four results in out, one per source.
    EXPECT_EQ(vendrix_test::folder_entries(scratch.file("out")),
              (std::vector<std::string>{"four-indexed.png", "four-transparent.png", "four.bmp", "four.pcx"}));
}

// A source that cannot be read, or a result or palette that cannot be written, fails the whole run:
// exit 1, the file named, and the folder left as it was (an earlier result keeps its bytes, no
// temporary file stays).
TEST(vendrix_reduce, images_reduced_together_are_written_all_or_not_at_all)
{
    vendrix_test::scratch_dir scratch;
    const std::string out = scratch.file("out");
    std::filesystem::create_directory(out);
    // An earlier result under the first source's name; it must keep these bytes after every
    // failure.
    vendrix_test::write_file(scratch.file("out/four.bmp"), EARLIER);
    // A folder already has the second result's name.
    std::filesystem::create_directory(scratch.file("out/black-red-green.bmp"));
    const std::vector<std::string> before = {"black-red-green.bmp", "four.bmp"};
    // junk.bmp starts with "BM" yet holds nothing more, so loading it fails.
    vendrix_test::write_file(scratch.file("junk.bmp"), std::string("BM is all there is"));

    struct failure_case {
        std::vector<std::string> arguments;
        std::string says;  // the start of standard error
    };
    // Failures: a missing source, an unreadable one, one of an unsupported depth, a result whose
    // name is taken by a folder, and a palette in a folder that does not exist.
    const failure_case cases[] = {
        {{fixture("four.bmp"), scratch.file("missing.bmp")}, scratch.file("missing.bmp") + ": "},
        {{fixture("four.bmp"), scratch.file("junk.bmp")}, scratch.file("junk.bmp") + ": "},
        {{fixture("four.bmp"), fixture("mono.bmp")},
         fixture("mono.bmp") + ": Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.\n"},
        {{fixture("four.bmp"), fixture("black-red-green.bmp")},
         out + "/black-red-green.bmp: Failed to write to the file " + out + "/black-red-green.bmp.\n"},
        {{"--save-palette", scratch.file("no-such-folder/p.pal"), fixture("four.bmp"), fixture("four-indexed.png")},
         scratch.file("no-such-folder/p.pal") + ": "},
    };
    for (const failure_case& test : cases) {
        // -o out is put in front of each case, so every file in the case is a SOURCE.
        std::vector<std::string> arguments = {"-o", out};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        // The trace names the last source, which tells the cases apart.
        SCOPED_TRACE(arguments.back());
        const run_result result = run(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind("vendrix-reduce: " + test.says, 0), 0u) << result.err;
        // out must still hold only the folder and the earlier four.bmp, with no temporary file.
        EXPECT_EQ(vendrix_test::folder_entries(out), before);
        EXPECT_TRUE(vendrix_test::folder_entries(scratch.file("out/black-red-green.bmp")).empty());
        EXPECT_EQ(vendrix_test::read_file(scratch.file("out/four.bmp")), EARLIER);
    }
    // The failed palette path must not have created no-such-folder.
    EXPECT_EQ(vendrix_test::folder_entries(scratch.path()), (std::vector<std::string>{"junk.bmp", "out"}));

    // DIR must be an existing folder.
    const run_result noFolder = run({"-o", scratch.file("no-such-folder"), fixture("four.bmp"), fixture("four.pcx")});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_EQ(noFolder.err, "vendrix-reduce: " + scratch.file("no-such-folder") + ": no such folder\n");
    // A file given as -o is refused too, and junk.bmp stays as it was.
    const run_result aFile = run({"-o", scratch.file("junk.bmp"), fixture("four.bmp")});
    EXPECT_EQ(aFile.exitCode, 1);
    EXPECT_EQ(aFile.err, "vendrix-reduce: " + scratch.file("junk.bmp") + ": not a folder\n");
    EXPECT_EQ(vendrix_test::folder_entries(scratch.path()), (std::vector<std::string>{"junk.bmp", "out"}));
}

// Arguments that would make two results share a name, or misuse -o and --format, exit 2 before
// anything is written.
TEST(vendrix_reduce, results_that_would_share_a_name_and_other_folder_mistakes_are_usage_errors)
{
    vendrix_test::scratch_dir scratch;
    const std::string out = scratch.file("out");
    std::filesystem::create_directory(out);
    struct usage_case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Built by appending: GCC 12's -O3 sees a false overlap in "text" + std::string (-Wrestrict).
    const auto quoted = [](const std::string& p_text) {
        std::string text(1, '\'');
        text += p_text;
        text += '\'';
        return text;
    };
    // Cases: --format bmp gives four.bmp and four.pcx the same result name; the same source given
    // twice; a palette path equal to a result; -o with no source; -o with no folder; an unknown
    // format; --format without -o.
    const usage_case cases[] = {
        {{"--format", "bmp", "-o", out, fixture("four.bmp"), fixture("four.pcx")},
         quoted(fixture("four.bmp")) + " and " + quoted(fixture("four.pcx")) + " would both be written to " + out +
             "/four.bmp"},
        {{"-o", out, fixture("four.png"), fixture("four.bmp"), fixture("four.png")},
         quoted(fixture("four.png")) + " and " + quoted(fixture("four.png")) + " would both be written to " + out +
             "/four.png"},
        {{"--save-palette", out + "/four.pcx", "-o", out, fixture("four.pcx"), fixture("four.bmp")},
         "--save-palette " + out + "/four.pcx is also the result of " + quoted(fixture("four.pcx"))},
        {{"-o", out}, "missing SOURCE"},
        {{"-o"}, "-o needs a folder"},
        {{"--format", "gif", "-o", out, "a.bmp"}, "--format: unknown format 'gif' (use bmp, pcx or png)"},
        {{"--format", "png", "a.bmp", "b.png"}, "--format needs -o DIR"},
    };
    for (const usage_case& test : cases) {
        SCOPED_TRACE(test.says);
        const run_result result = run(test.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "vendrix-reduce: " + test.says + "\nTry 'vendrix-reduce --help' for more information.\n");
    }
    // No usage error may write anything into out.
    EXPECT_TRUE(vendrix_test::folder_entries(out).empty());
    // Sources whose results differ in format only do not collide.
    EXPECT_EQ(run({"-o", out, fixture("four.bmp"), fixture("four.pcx")}).exitCode, 0);
    EXPECT_EQ(vendrix_test::folder_entries(out), (std::vector<std::string>{"four.bmp", "four.pcx"}));
}

// four-transparent.png and black-red-green.bmp together: with entry 4 transparent, entry 5 fixed
// black and 6-255 unusable, the open entries 0-3 get the four colors that are not black, ordered as
// for four.bmp (0 blue, 1 green, 2 grey, 3 red); black pixels take the fixed entry 5 and the two
// pixels with alpha below 128 entry 4 in the first image only.
TEST(vendrix_reduce, marks_and_the_transparent_entry_hold_across_all_images)
{
    vendrix_test::scratch_dir scratch;
    std::filesystem::create_directory(scratch.file("out"));
    // Entry 4 transparent, entry 5 fixed and 6-255 unusable leave 0-3 open for the four colors
    // that are not black.
    const run_result result =
        run({"--transparent", "4", "--fixed", "5", "--unusable", "6-255", "--format", "bmp", "-o", scratch.file("out"),
             fixture("four-transparent.png"), fixture("black-red-green.bmp")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    vendrix::bitmap first, second;
    first.create_load(scratch.file("out/four-transparent.bmp"));
    second.create_load(scratch.file("out/black-red-green.bmp"));
    // As four.bmp's indices, except the two transparent pixels take entry 4.
    EXPECT_EQ(indices(first), (std::vector<int>{3, 1, 4, 2, 2, 0, 4, 3}));
    // Black pixels take fixed entry 5, red entry 3 and green entry 1.
    EXPECT_EQ(indices(second), (std::vector<int>{5, 3, 1, 1, 5, 3}));
    for (const vendrix::bitmap* image : {&first, &second}) {
        EXPECT_EQ(entry(*image, 0), BLUE);
        EXPECT_EQ(entry(*image, 1), GREEN);
        EXPECT_EQ(entry(*image, 2), GREY);
        EXPECT_EQ(entry(*image, 3), RED);
        EXPECT_EQ(entry(*image, 4), BLACK);
        EXPECT_EQ(entry(*image, 5), BLACK);
    }

    // As PNG, each result marks entry 4 transparent; the second has no pixel of it.
    ASSERT_EQ(run({"--transparent", "4", "--fixed", "5", "--unusable", "6-255", "--format", "png", "-o",
                   scratch.file("out"), fixture("four-transparent.png"), fixture("black-red-green.bmp")})
                  .exitCode,
              0);
    // Both PNG results carry the same tRNS chunk, even the one with no transparent pixel.
    for (const char* name : {"four-transparent.png", "black-red-green.png"}) {
        const std::vector<std::uint8_t> png = vendrix_test::read_file(scratch.file("out/") + name);
        // A tRNS chunk of length 5 covers entries 0-4, the first four opaque and entry 4 alpha 0.
        EXPECT_NE(std::string(png.begin(), png.end()).find(std::string("\0\0\0\x05tRNS\xFF\xFF\xFF\xFF\x00", 13)),
                  std::string::npos)
            << name;
    }

    // Without --transparent each image with transparent pixels gets the note.
    const run_result plain =
        run({"-o", scratch.file("out"), fixture("black-red-green.bmp"), fixture("four-transparent.png")});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.err, "vendrix-reduce: " + fixture("four-transparent.png") +
                             " has transparent pixels; they are reduced by their colors as if opaque.\n"
                             "vendrix-reduce: to keep them transparent, give --transparent N (they become palette "
                             "entry N).\n");
}

// Ctrl-C during a shared reduction, delivered as in interrupt_cancels_with_130_and_writes_nothing:
// exit 130 and no result written. The sources are read before the first log line, with a poll after
// each, so the cancel is seen there or at the first poll of the reduction.
TEST(vendrix_reduce, interrupt_cancels_a_shared_reduction_and_writes_nothing)
{
    // An earlier four.bmp in out must survive the cancel.
    vendrix_test::scratch_dir scratch;
    std::filesystem::create_directory(scratch.file("out"));
    vendrix_test::write_file(scratch.file("out/four.bmp"), EARLIER);

    int errPipe[2], outPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    ASSERT_EQ(pipe(outPipe), 0);
    // The pipe is filled exactly as in interrupt_cancels_with_130_and_writes_nothing, so the first
    // log write blocks.
    const int flags = fcntl(errPipe[1], F_GETFL);
    fcntl(errPipe[1], F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    while (write(errPipe[1], filler.data(), filler.size()) > 0)
        filled += filler.size();
    char byte = 'x';
    while (write(errPipe[1], &byte, 1) > 0)
        ++filled;
    fcntl(errPipe[1], F_SETFL, flags);

    // Two sources into out, with SIGINT blocked at start so it stays pending until the handler is
    // in place.
    const pid_t pid = spawn({"--verbose", "-o", scratch.file("out"), fixture("four.bmp"), fixture("four.pcx")},
                            outPipe[1], errPipe[1], true);
    ASSERT_GT(pid, 0);
    close(errPipe[1]);
    close(outPipe[1]);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const std::string err = drain(errPipe[0]);
    close(errPipe[0]);
    close(outPipe[0]);
    EXPECT_EQ(wait_for(pid), 130);
    const std::string log = err.substr(filled);
    const std::string cancelled = "vendrix-reduce: cancelled; nothing written\n";
    // The cancel may be seen while the sources are read, before any log line, or at the first poll
    // of the reduction after the first step's lines.
    EXPECT_TRUE(log == cancelled ||
                log == "Looking at the given palette...done.\n    0 fixed colors.\n    256 open colors.\n" + cancelled)
        << log;
    // No result from either source may appear, and four.bmp keeps its earlier bytes.
    EXPECT_EQ(vendrix_test::folder_entries(scratch.file("out")), (std::vector<std::string>{"four.bmp"}));
    EXPECT_EQ(vendrix_test::read_file(scratch.file("out/four.bmp")), EARLIER);
}
