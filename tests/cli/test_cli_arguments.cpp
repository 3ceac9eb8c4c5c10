// The command line of vendrix-reduce: entry ranges, options, the output format, and the console
// monitor.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <utility>

#include "consolemonitor.h"
#include "options.h"
#include "ranges.h"
#include "usage_error.h"

using namespace vendrix_cli;

// Exercises the command-line side of vendrix-reduce without running it: parse_ranges for entry
// lists, parse_arguments for options and the usage_error messages it raises, output_format for
// choosing the written format from the output name, palette_format_named, and consolemonitor
// writing its log and progress bar to a string stream. Two local helpers wrap parse_arguments: one
// returns the options, the other returns the mistake text or "(accepted)". Messages are compared
// exactly, so any change to a message's wording must be made here as well.
TEST(ranges, parses_entries_and_inclusive_ranges)
{
    EXPECT_EQ(parse_ranges("0-15,255", "--fixed"), (std::vector<entry_range>{{0, 15}, {255, 255}}));
    EXPECT_EQ(parse_ranges("7", "--fixed"), (std::vector<entry_range>{{7, 7}}));
    // "010" is read as decimal 10, not octal. "3-3" stays a one-entry range, and items keep the
    // order they were written in.
    EXPECT_EQ(parse_ranges("3-3,010", "--fixed"), (std::vector<entry_range>{{3, 3}, {10, 10}}));
}

TEST(ranges, mistakes_say_what_was_wrong)
{
    struct bad_case {
        const char* text;
        const char* says;
    };
    // Each text must throw a usage_error whose message contains the fragment and begins with the
    // option name that was passed in.
    const bad_case cases[] = {
        {"", "no entries"},
        {"256", "out of range 0..255"},
        {"0-300", "out of range 0..255"},
        {"99999999999", "out of range 0..255"},
        {"15-0", "reversed"},
        {"a", "is not an entry number"},
        {"1,,2", "empty item"},
        {"1,", "empty item"},
        {"-5", "is not an entry number"},
        {"1-2-3", "is not an entry number"},
        {" 1", "is not an entry number"},
        {"+1", "is not an entry number"},
        {"1-", "is not an entry number"},
    };
    for (const bad_case& test : cases) {
        try {
            parse_ranges(test.text, "--unusable");
            ADD_FAILURE() << "accepted '" << test.text << "'";
        } catch (const usage_error& mistake) {
            const std::string message = mistake.what();
            EXPECT_NE(message.find(test.says), std::string::npos) << test.text << ": " << message;
            // rfind with position 0 tests whether the message starts with the option name.
            EXPECT_EQ(message.rfind("--unusable", 0), 0u) << message;
        }
    }
}

namespace {

reduce_options parse(std::vector<std::string> p_arguments)
{
    return parse_arguments(p_arguments);
}

// Returning "(accepted)" lets a missing refusal fail the string comparison with a readable value
// instead of an uncaught exception.
std::string mistake_of(std::vector<std::string> p_arguments)
{
    try {
        parse_arguments(p_arguments);
    } catch (const usage_error& mistake) {
        return mistake.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(options, marks_operands_and_switches)
{
    // Options and operands may be mixed in any order: the first plain word is the source, the
    // second the output. A value may be the next word or follow "=". Entries named by no option
    // stay open, so 2 and 249 are open here.
    const reduce_options options = parse({"-v", "--fixed", "0-1", "in.bmp", "--unusable=250-255,3", "-q", "out.pcx"});
    EXPECT_TRUE(options.i_verbose);
    EXPECT_TRUE(options.i_quiet);
    EXPECT_EQ(options.i_source, "in.bmp");
    EXPECT_EQ(options.i_output, "out.pcx");
    EXPECT_EQ(options.i_marks[0], entry_mark::fixed);
    EXPECT_EQ(options.i_marks[1], entry_mark::fixed);
    EXPECT_EQ(options.i_marks[2], entry_mark::open);
    EXPECT_EQ(options.i_marks[3], entry_mark::unusable);
    EXPECT_EQ(options.i_marks[249], entry_mark::open);
    EXPECT_EQ(options.i_marks[255], entry_mark::unusable);

    vendrix::palette marks;
    // apply_marks copies the per-entry marks onto a vendrix::palette, where they are queried one
    // entry at a time.
    apply_marks(options, marks);
    EXPECT_TRUE(marks.is_fixed(1));
    EXPECT_TRUE(marks.is_open(2));
    EXPECT_TRUE(marks.is_unusable(3));

    EXPECT_FALSE(options.i_refine);
    EXPECT_FALSE(options.i_stats);
    const reduce_options refined = parse({"--refine", "in.bmp", "--stats", "out.bmp"});
    EXPECT_TRUE(refined.i_refine);
    EXPECT_TRUE(refined.i_stats);
    EXPECT_EQ(mistake_of({"--refine=yes", "a", "b.bmp"}), "--refine takes no value");
    EXPECT_EQ(mistake_of({"--stats=1", "a", "b.bmp"}), "--stats takes no value");

    EXPECT_TRUE(parse({"--help"}).i_help);
    // With --version, the extra operands are neither checked nor refused.
    EXPECT_TRUE(parse({"--version", "extra", "args", "ignored"}).i_version);
    // After "--", a word that begins with "-" is taken as an operand, not as an option.
    EXPECT_EQ(parse({"--", "-in.bmp", "out.bmp"}).i_source, "-in.bmp");
}

TEST(options, usage_mistakes)
{
    EXPECT_EQ(mistake_of({}), "missing SOURCE and OUTPUT");
    EXPECT_EQ(mistake_of({"in.bmp"}), "missing OUTPUT");
    EXPECT_EQ(mistake_of({"a", "b", "c"}), "unexpected argument 'c'");
    EXPECT_EQ(mistake_of({"--bogus", "a", "b"}), "unknown option --bogus");
    // An option that expects a value but comes last is refused with an example of the expected
    // form.
    EXPECT_EQ(mistake_of({"a", "b", "--fixed"}), "--fixed needs a list of entries, e.g. 0-15,255");
    EXPECT_EQ(mistake_of({"--quiet=yes", "a", "b"}), "--quiet takes no value");
    // An entry claimed by both --fixed and --unusable is refused under the later option; a repeat
    // within one list is refused too, as the next line shows.
    EXPECT_EQ(mistake_of({"--fixed", "0-10", "--unusable", "10-20", "a", "b"}),
              "--unusable: entry 10 is already marked by the other option");
    EXPECT_EQ(mistake_of({"--fixed", "0-10,5", "a", "b"}), "--fixed: entry 5 is already marked");
    EXPECT_EQ(mistake_of({"--fixed", "300", "a", "b"}), "--fixed: entry 300 is out of range 0..255");
}

TEST(options, palette_files_and_formats)
{
    const reduce_options options =
        parse({"--palette", "start.pal", "--save-palette=final.pal", "--palette-format", "riff", "a", "b.bmp"});
    EXPECT_EQ(options.i_paletteFile, "start.pal");
    EXPECT_EQ(options.i_savePaletteFile, "final.pal");
    ASSERT_TRUE(options.i_paletteFormat.has_value());
    EXPECT_EQ(*options.i_paletteFormat, vendrix::palettesaver::microsoft_pal_file);
    // Without --palette-format the format stays unset; the ".act" extension is not turned into a
    // format at parsing time.
    EXPECT_FALSE(parse({"--save-palette", "x.act", "a", "b.bmp"}).i_paletteFormat.has_value());

    const std::pair<const char*, vendrix::palettesaver::FileType> formats[] = {
        {"jasc", vendrix::palettesaver::jasc_pal_file},
        {"riff", vendrix::palettesaver::microsoft_pal_file},
        {"act", vendrix::palettesaver::adobe_color_table_file},
        {"bmp", vendrix::palettesaver::bmp_file},
        {"pcx", vendrix::palettesaver::pcx_file},
    };
    for (const auto& [name, type] : formats)
        EXPECT_EQ(palette_format_named(name), type) << name;
    // Format names are matched case-sensitively.
    EXPECT_FALSE(palette_format_named("JASC").has_value());

    EXPECT_EQ(mistake_of({"--palette-format", "act", "a", "b"}), "--palette-format needs --save-palette FILE");
    EXPECT_EQ(mistake_of({"--save-palette", "x", "--palette-format", "gif", "a", "b"}),
              "--palette-format: unknown format 'gif' (use jasc, riff, act, bmp, pcx, png, gpl, hex or txt)");
    EXPECT_EQ(mistake_of({"a", "b", "--palette"}), "--palette needs a file name");
    EXPECT_EQ(mistake_of({"--palette=", "a", "b"}), "--palette needs a file name");
    EXPECT_EQ(mistake_of({"a", "b", "--palette-format"}),
              "--palette-format needs one of jasc, riff, act, bmp, pcx, png, gpl, hex, txt");
}

TEST(options, output_format_by_extension_in_any_case)
{
    using vendrix::bitmap;
    // Only the last extension of the final path part counts, in any case: dots in directory names
    // are ignored, and a trailing dot, no extension or an unknown one gives nullopt.
    const std::pair<const char*, std::optional<bitmap::FileType>> names[] = {
        {"out.pcx", bitmap::pcx_file},     {"dir/OUT.PcX", bitmap::pcx_file},
        {"out.bmp", bitmap::bmp_file},     {"OUT.BMP", bitmap::bmp_file},
        {"out.pcx.bmp", bitmap::bmp_file}, {"dir.pcx/out.bMp", bitmap::bmp_file},
        {"out.png", bitmap::png_file},     {"dir/OUT.PnG", bitmap::png_file},
        {"out.png.bmp", bitmap::bmp_file}, {"out.tga", std::nullopt},
        {"out.bmp.tmp", std::nullopt},     {"pcx", std::nullopt},
        {"outpcx", std::nullopt},          {"out", std::nullopt},
        {"dir.bmp/out", std::nullopt},     {"out.", std::nullopt},
        {"/dev/stdout", std::nullopt},
    };
    for (const auto& [name, format] : names)
        EXPECT_EQ(output_format(name), format) << name;
}

// Refused at parsing, before the source is read or anything written.
TEST(options, output_without_a_format_and_no_usable_entry_are_mistakes)
{
    EXPECT_EQ(mistake_of({"in.bmp", "out.tga"}),
              "OUTPUT 'out.tga' names no format vendrix-reduce writes (use .bmp, .pcx or .png)");
    EXPECT_EQ(mistake_of({"in.bmp", "out"}),
              "OUTPUT 'out' names no format vendrix-reduce writes (use .bmp, .pcx or .png)");
    EXPECT_EQ(parse({"in.bmp", "OUT.Bmp"}).i_output, "OUT.Bmp");

    // The refusal holds however the 256 unusable entries are split across ranges or written with
    // "=".
    const std::string noEntry = "every entry is marked \"Don't Use\": no entry is left for any pixel";
    EXPECT_EQ(mistake_of({"--unusable", "0-255", "in.bmp", "out.bmp"}), noEntry);
    EXPECT_EQ(mistake_of({"--unusable", "128-255,0-127", "in.bmp", "out.bmp"}), noEntry);
    EXPECT_EQ(mistake_of({"--unusable=0-254,255", "in.bmp", "out.pcx"}), noEntry);
    // One entry that pixels may use is enough, whether it is open or fixed.
    EXPECT_EQ(parse({"--unusable", "0-254", "in.bmp", "out.bmp"}).i_marks[255], entry_mark::open);
    EXPECT_EQ(parse({"--unusable", "1-255", "--fixed", "0", "in.bmp", "out.bmp"}).i_marks[0], entry_mark::fixed);
    // The transparent entry takes no opaque pixel, so it does not count.
    EXPECT_EQ(mistake_of({"--unusable", "1-255", "--transparent", "0", "in.png", "out.png"}),
              "every entry but the transparent entry 0 is marked \"Don't Use\": no entry is left for the opaque "
              "pixels");
    EXPECT_EQ(parse({"--unusable", "2-255", "--transparent", "0", "in.png", "out.png"}).i_marks[1], entry_mark::open);
}

TEST(consolemonitor, verbose_log_without_a_bar_is_passed_through)
{
    std::atomic<bool> flag{false};
    std::ostringstream out;
    // The flag is what cancel() reports. With these settings the log text passes straight through,
    // and set_progress writes nothing.
    consolemonitor monitor(flag, out, false, true);
    monitor.add_message("Counting...");
    monitor.set_progress(5, 10);
    monitor.add_message("done.\n");
    monitor.finish();
    EXPECT_EQ(out.str(), "Counting...done.\n");
    EXPECT_FALSE(monitor.cancel());
    flag = true;
    EXPECT_TRUE(monitor.cancel());
}

TEST(consolemonitor, bar_redraws_only_when_the_percentage_changes)
{
    std::atomic<bool> flag{false};
    std::ostringstream out;
    consolemonitor monitor(flag, out, true, false);
    monitor.add_message("Counting...");
    int draws = 0;
    std::size_t last = 0;
    // 1001 calls from 0 to 1000 give 101 draws, one per whole percentage from 0 to 100. For
    // example, k from 0 to 9 all show 0%, so only the first of them writes.
    for (int k = 0; k <= 1000; ++k) {
        monitor.set_progress(k, 1000);
        if (out.str().size() != last) {
            ++draws;
            last = out.str().size();
        }
    }
    EXPECT_EQ(draws, 101);
    // A full bar is 30 '#' characters, written after the last message.
    EXPECT_NE(out.str().find("Counting... [" + std::string(30, '#') + "] 100%"), std::string::npos);
    // A total of 0 and a current beyond the total (the subdivision's box count) are shown as full.
    monitor.set_progress(3, 0);
    monitor.set_progress(300, 256);
    EXPECT_NE(out.str().rfind("100%"), std::string::npos);
    monitor.add_message("done.\n");
    monitor.finish();
    // finish ends with a carriage return and an erase-to-end-of-line escape, so the bar line is
    // cleared rather than left on screen.
    EXPECT_EQ(out.str().substr(out.str().size() - 4), "\r\033[K");
    EXPECT_EQ(out.str().find("done."), std::string::npos);  // not verbose: no log
}

TEST(options, transparent_entry)
{
    EXPECT_FALSE(parse({"a", "b.bmp"}).i_transparentEntry.has_value());
    EXPECT_EQ(parse({"--transparent", "0", "a", "b.bmp"}).i_transparentEntry, 0);
    EXPECT_EQ(parse({"a", "--transparent=255", "b.bmp"}).i_transparentEntry, 255);
    // The entry may carry a mark as well: fixed or unusable, it keeps its color.
    EXPECT_EQ(parse({"--fixed", "0", "--transparent", "0", "a", "b.bmp"}).i_transparentEntry, 0);
    EXPECT_EQ(mistake_of({"a", "b.bmp", "--transparent"}), "--transparent needs an entry number 0-255");
    // Hexadecimal, trailing characters, an empty value and anything outside 0-255 all give the
    // same message.
    for (const char* bad : {"256", "-1", "", "1x", "0x10", "1000"})
        EXPECT_EQ(mistake_of({"--transparent", bad, "a", "b.bmp"}),
                  std::string("--transparent: '") + bad + "' is not an entry number 0-255")
            << bad;
}

TEST(options, palette_formats_of_todays_tools)
{
    const std::pair<const char*, vendrix::palettesaver::FileType> formats[] = {
        {"png", vendrix::palettesaver::png_file},
        {"gpl", vendrix::palettesaver::gimp_palette_file},
        {"hex", vendrix::palettesaver::hex_file},
        {"txt", vendrix::palettesaver::paint_net_file},
        {"paintnet", vendrix::palettesaver::paint_net_file},
    };
    for (const auto& [name, type] : formats)
        EXPECT_EQ(palette_format_named(name), type) << name;
    EXPECT_FALSE(palette_format_named("gimp").has_value());
}

TEST(options, png_compression_level)
{
    // Without the option, the level is 6.
    EXPECT_EQ(parse({"a", "b.png"}).i_pngCompression, 6);
    EXPECT_EQ(parse({"--png-compression", "1", "a", "b.png"}).i_pngCompression, 1);
    EXPECT_EQ(parse({"--png-compression=9", "a", "b.png"}).i_pngCompression, 9);
    EXPECT_EQ(parse({"--png-compression=0", "a", "b.png"}).i_pngCompression, 0);
    // Fractions and leading spaces are refused as well as values outside 0-9.
    for (const char* bad : {"10", "-1", "", "x", "3.5", " 3"})
        EXPECT_EQ(mistake_of({std::string("--png-compression=") + bad, "a", "b.png"}),
                  std::string("--png-compression: '") + bad + "' is not a level 0-9")
            << bad;
    EXPECT_EQ(mistake_of({"a", "b.png", "--png-compression"}), "--png-compression needs a level 0-9");
}

TEST(options, dithering)
{
    // The defaults are no dithering, level 100 and an 8 x 8 matrix; the level and matrix are kept
    // even when unused.
    const vendrix::dither_options plain = parse({"a", "b.png"}).i_dither;
    EXPECT_EQ(plain.i_method, vendrix::dither_method::none);
    EXPECT_EQ(plain.i_level, 100);
    EXPECT_EQ(plain.i_matrixSize, 8);
    const vendrix::dither_options fs = parse({"--dither", "fs", "--dither-level=40", "a", "b.png"}).i_dither;
    EXPECT_EQ(fs.i_method, vendrix::dither_method::floyd_steinberg);
    EXPECT_EQ(fs.i_level, 40);
    const vendrix::dither_options ordered =
        parse({"--dither=ordered", "--dither-matrix", "2", "--dither-level", "0", "a", "b.png"}).i_dither;
    EXPECT_EQ(ordered.i_method, vendrix::dither_method::ordered);
    EXPECT_EQ(ordered.i_matrixSize, 2);
    EXPECT_EQ(ordered.i_level, 0);
    EXPECT_EQ(parse({"--dither", "none", "a", "b.png"}).i_dither.i_method, vendrix::dither_method::none);

    // The level needs a dithering method and the matrix needs ordered dithering; an empty method
    // name counts as an unknown method.
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{"--dither", "floyd", "a", "b.png"}, "--dither: unknown method 'floyd' (use none, fs or ordered)"},
        {{"--dither=", "a", "b.png"}, "--dither: unknown method '' (use none, fs or ordered)"},
        {{"a", "b.png", "--dither"}, "--dither needs one of none, fs or ordered"},
        {{"--dither=fs", "--dither-level=101", "a", "b.png"}, "--dither-level: '101' is not a level 0-100"},
        {{"--dither=fs", "--dither-level=-1", "a", "b.png"}, "--dither-level: '-1' is not a level 0-100"},
        {{"--dither=fs", "--dither-level=5x", "a", "b.png"}, "--dither-level: '5x' is not a level 0-100"},
        {{"--dither=ordered", "--dither-matrix=3", "a", "b.png"}, "--dither-matrix: '3' is not a size 2, 4 or 8"},
        {{"--dither=ordered", "--dither-matrix=16", "a", "b.png"}, "--dither-matrix: '16' is not a size 2, 4 or 8"},
        {{"a", "b.png", "--dither-matrix"}, "--dither-matrix needs a size 2, 4 or 8"},
        {{"--dither-level=50", "a", "b.png"}, "--dither-level needs --dither fs or --dither ordered"},
        {{"--dither=fs", "--dither-matrix=4", "a", "b.png"}, "--dither-matrix needs --dither ordered"},
    };
    for (const auto& [arguments, says] : mistakes)
        EXPECT_EQ(mistake_of(arguments), says) << arguments[0];
}

TEST(options, color_space)
{
    EXPECT_EQ(parse({"a", "b.png"}).i_colorSpace, vendrix::color_space::rgb);
    EXPECT_EQ(parse({"--color-space", "oklab", "a", "b.png"}).i_colorSpace, vendrix::color_space::oklab);
    EXPECT_EQ(parse({"--color-space=rgb", "a", "b.png"}).i_colorSpace, vendrix::color_space::rgb);
    // Only rgb and oklab are accepted; other names, even ones close to them, are refused.
    EXPECT_EQ(mistake_of({"--color-space=lab", "a", "b.png"}), "--color-space: unknown space 'lab' (use rgb or oklab)");
    EXPECT_EQ(mistake_of({"a", "b.png", "--color-space"}), "--color-space needs one of rgb or oklab");
}
