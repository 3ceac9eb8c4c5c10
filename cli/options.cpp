// Parsing and checking the command line of vendrix-reduce.
#include "options.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "imagefiletype.h"
#include "usage_error.h"

namespace vendrix_cli {

namespace {

// The formats the reducer writes, in the order the messages name them.
constexpr vendrix::bitmap::FileType OUTPUT_FORMATS[] = {vendrix::bitmap::bmp_file, vendrix::bitmap::pcx_file,
                                                        vendrix::bitmap::png_file};

// ".bmp or .pcx", ".bmp, .pcx or .png", ...
std::string output_extension_list()
{
    // Each extension is preceded by nothing when it is first, by " or " when it is last and by ",
    // " otherwise. With the three formats of OUTPUT_FORMATS this gives ".bmp" + ", .pcx" + " or
    // .png", that is ".bmp, .pcx or .png".
    const std::size_t count = std::size(OUTPUT_FORMATS);
    std::string list;
    for (std::size_t k = 0; k < count; ++k)
        list += std::string(k == 0           ? ""
                            : k + 1 == count ? " or "
                                             : ", ") +
                vendrix::image_file_extension(OUTPUT_FORMATS[k]);
    return list;
}

// Marks the entries of p_ranges; an entry that already carries a mark from any option is a
// mistake worth reporting rather than guessing which mark was meant.
void mark_ranges(reduce_options& p_options, std::array<bool, 256>& p_given, const std::vector<entry_range>& p_ranges,
                 entry_mark p_mark, const std::string& p_option)
{
    // p_given is shared by every --fixed and --unusable of one parse. i_marks alone could not tell
    // an untouched entry from one given open, so p_given records which entries have been marked.
    // The message checks whether the earlier mark equals p_mark: "--fixed 0-3,2" reports "entry 2
    // is already marked", while "--fixed 0-15 --unusable 10" reports "entry 10 is already marked
    // by the other option".
    for (const entry_range& range : p_ranges) {
        for (int entry = range.i_first; entry <= range.i_last; ++entry) {
            if (p_given[entry])
                throw usage_error(p_option + ": entry " + std::to_string(entry) + " is already marked" +
                                  (p_options.i_marks[entry] == p_mark ? "" : " by the other option"));
            p_given[entry] = true;
            p_options.i_marks[entry] = p_mark;
        }
    }
}

// A decimal number of one to three digits, 0 to p_maximum.
std::optional<int> parse_number(const std::string& p_text, int p_maximum)
{
    // Allowing at most three characters keeps the accumulated value at or below 999, so it cannot
    // overflow. Leading zeros are accepted ("007" gives 7), but a sign or spaces are not. Only
    // after every character is checked as a digit is the value compared with p_maximum: "256" with
    // a maximum of 255 gives none.
    if (p_text.empty() || p_text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (char c : p_text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > p_maximum)
        return std::nullopt;
    return value;
}

// A palette entry number: one to three decimal digits, 0 to 255.
std::optional<int> parse_entry(const std::string& p_text)
{
    // Values above 255 or longer than three characters give none, so the caller can index a
    // 256-entry array with the result.
    return parse_number(p_text, 255);
}

}  // namespace

// Options and operands may be mixed in any order, because the checks that relate one option to
// another run only after the loop. For example, "--dither-level 50 --dither fs" is accepted. A
// repeated option simply overwrites its earlier value, except entry marks, which accumulate and
// refuse overlaps.
reduce_options parse_arguments(const std::vector<std::string>& p_arguments)
{
    reduce_options options;
    // Starts all false; mark_ranges sets an entry once either --fixed or --unusable has covered
    // it.
    std::array<bool, 256> given{};
    std::vector<std::string> operands;
    bool optionsEnded = false;
    // These two flags record an explicit --dither-level or --dither-matrix. Their dependence on
    // the --dither method can only be judged once every argument has been read.
    bool ditherLevelGiven = false;
    bool ditherMatrixGiven = false;
    for (std::size_t k = 0; k < p_arguments.size(); ++k) {
        const std::string& argument = p_arguments[k];
        // After "--", an empty argument, anything not starting with '-' and a lone "-" are all
        // operands rather than options.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            operands.push_back(argument);
            continue;
        }
        // "--" itself is consumed here and is not kept as an operand.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        // Only a long option is split at its first '='. "--palette=a=b.pal" gives the value
        // "a=b.pal", and "--fixed=" gives an empty value that still counts as given. A short form
        // such as "-o=dir" keeps the whole text as its name, so it matches no option.
        const std::size_t equals = argument.find('=');
        if (argument.starts_with("--") && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        if (name == "-o" || name == "--format") {
            // Without an inline value, the next argument is taken as the value even if it starts
            // with '-'. k is advanced past it so the loop does not read it again. When there is no
            // next argument, the error is thrown instead.
            if (!hasValue) {
                if (k + 1 >= p_arguments.size())
                    throw usage_error(name == "-o" ? "-o needs a folder" : "--format needs one of bmp, pcx or png");
                value = p_arguments[++k];
            }
            if (name == "-o") {
                // This catches both "-o=" and an empty next argument. An empty --format value
                // needs no such check, because output_format_named gives none for it.
                if (value.empty())
                    throw usage_error("-o needs a folder");
                options.i_outputDir = value;
            } else {
                // The value is the extension without its dot, for example "png".
                options.i_format = output_format_named(value);
                if (!options.i_format)
                    throw usage_error("--format: unknown format '" + value + "' (use bmp, pcx or png)");
            }
            continue;
        }
        // The three dither options share this value-fetching step; only the missing-value message
        // depends on which option was given.
        if (name == "--dither" || name == "--dither-level" || name == "--dither-matrix") {
            if (!hasValue) {
                if (k + 1 >= p_arguments.size())
                    throw usage_error(name + (name == "--dither"         ? " needs one of none, fs or ordered"
                                              : name == "--dither-level" ? " needs a level 0-100"
                                                                         : " needs a size 2, 4 or 8"));
                value = p_arguments[++k];
            }
            if (name == "--dither") {
                const std::optional<vendrix::dither_method> method = vendrix::dither_method_named(value);
                if (!method)
                    throw usage_error("--dither: unknown method '" + value + "' (use none, fs or ordered)");
                options.i_dither.i_method = *method;
            } else if (name == "--dither-level") {
                // The value is limited to 0..MAX_LEVEL and, through parse_number, to at most three
                // digits.
                const std::optional<int> level = parse_number(value, vendrix::dither_options::MAX_LEVEL);
                if (!level)
                    throw usage_error("--dither-level: '" + value + "' is not a level 0-100");
                options.i_dither.i_level = *level;
                ditherLevelGiven = true;
            } else {
                // Parsing with a maximum of 8 and then testing the three sizes rejects "3" and
                // "16". It accepts "08" as 8.
                const std::optional<int> size = parse_number(value, 8);
                if (!size || (*size != 2 && *size != 4 && *size != 8))
                    throw usage_error("--dither-matrix: '" + value + "' is not a size 2, 4 or 8");
                options.i_dither.i_matrixSize = *size;
                ditherMatrixGiven = true;
            }
            continue;
        }
        if (name == "--color-space") {
            if (!hasValue) {
                if (k + 1 >= p_arguments.size())
                    throw usage_error("--color-space needs one of rgb or oklab");
                value = p_arguments[++k];
            }
            const std::optional<vendrix::color_space> space = vendrix::parse_color_space(value);
            if (!space)
                throw usage_error("--color-space: unknown space '" + value + "' (use rgb or oklab)");
            options.i_colorSpace = *space;
            continue;
        }
        if (name == "--png-compression") {
            if (!hasValue) {
                if (k + 1 >= p_arguments.size())
                    throw usage_error("--png-compression needs a level 0-9");
                value = p_arguments[++k];
            }
            // The value must be exactly one character, so "10", "" and "-1" are all rejected; the
            // character itself must be a digit.
            if (value.size() != 1 || value[0] < '0' || value[0] > '9')
                throw usage_error("--png-compression: '" + value + "' is not a level 0-9");
            options.i_pngCompression = value[0] - '0';
            continue;
        }
        // These flags are computed once so the shared block below can choose both its
        // missing-value message and its handling.
        const bool takesEntries = name == "--fixed" || name == "--unusable";
        const bool takesFile = name == "--palette" || name == "--save-palette";
        if (name == "--transparent") {
            if (!hasValue) {
                if (k + 1 >= p_arguments.size())
                    throw usage_error("--transparent needs an entry number 0-255");
                value = p_arguments[++k];
            }
            // On a failed parse the optional is left empty before the throw, but the throw ends
            // parsing, so no caller sees that state.
            options.i_transparentEntry = parse_entry(value);
            if (!options.i_transparentEntry)
                throw usage_error("--transparent: '" + value + "' is not an entry number 0-255");
            continue;
        }
        if (takesEntries || takesFile || name == "--palette-format") {
            if (!hasValue) {
                if (k + 1 >= p_arguments.size())
                    throw usage_error(name + (takesEntries ? " needs a list of entries, e.g. 0-15,255"
                                              : takesFile
                                                  ? " needs a file name"
                                                  : " needs one of jasc, riff, act, bmp, pcx, png, gpl, hex, txt"));
                value = p_arguments[++k];
            }
            if (takesEntries) {
                // parse_ranges throws on bad syntax, and mark_ranges throws on an entry already
                // marked by this or the other option.
                mark_ranges(options, given, parse_ranges(value, name),
                            name == "--fixed" ? entry_mark::fixed : entry_mark::unusable, name);
            } else if (takesFile) {
                if (value.empty())
                    throw usage_error(name + " needs a file name");
                (name == "--palette" ? options.i_paletteFile : options.i_savePaletteFile) = value;
            } else {
                // A later --palette-format replaces an earlier one; the check that --save-palette
                // was also given comes after the loop.
                options.i_paletteFormat = palette_format_named(value);
                if (!options.i_paletteFormat)
                    throw usage_error("--palette-format: unknown format '" + value +
                                      "' (use jasc, riff, act, bmp, pcx, png, gpl, hex or txt)");
            }
            continue;
        }
        // take_hardware_option consumes its own value and may advance k. It returns false for any
        // other name, so parsing continues below.
        if (take_hardware_option(name, hasValue, value, p_arguments, k, options.i_hardware))
            continue;
        // Every option still unhandled at this point is a flag, so an inline value such as
        // "--verbose=1" is refused.
        if (hasValue)
            throw usage_error(name + " takes no value");
        // Short flags match only as whole arguments: "-vq" is not split and ends as an unknown
        // option.
        if (name == "-v" || name == "--verbose")
            options.i_verbose = true;
        else if (name == "-q" || name == "--quiet")
            options.i_quiet = true;
        else if (name == "--refine")
            options.i_refine = true;
        else if (name == "--stats")
            options.i_stats = true;
        else if (name == "-h" || name == "--help")
            options.i_help = true;
        else if (name == "--version")
            options.i_version = true;
        else
            throw usage_error("unknown option " + name);
    }
    // --help and --version skip every check that follows, including the operand count, so
    // "vendrix-reduce --help" alone succeeds. A mistake met inside the loop still throws, though.
    if (options.i_help || options.i_version)
        return options;
    // A format without a file to save would have nothing to apply to.
    if (options.i_paletteFormat && options.i_savePaletteFile.empty())
        throw usage_error("--palette-format needs --save-palette FILE");
    // The method is read only after the loop, so it reflects the last --dither given, wherever it
    // appeared.
    if (ditherLevelGiven && options.i_dither.i_method == vendrix::dither_method::none)
        throw usage_error("--dither-level needs --dither fs or --dither ordered");
    if (ditherMatrixGiven && options.i_dither.i_method != vendrix::dither_method::ordered)
        throw usage_error("--dither-matrix needs --dither ordered");
    // -1 stands for no --transparent, the convention check_hardware_arguments takes.
    check_hardware_arguments(options.i_hardware, options.i_transparentEntry.value_or(-1));
    // With -o every operand is a SOURCE, and i_source and i_output stay empty.
    if (options.i_outputDir) {
        if (operands.empty())
            throw usage_error("missing SOURCE");
        options.i_sources = operands;
    } else {
        // --format chooses the format of results in DIR; without -o, OUTPUT's extension decides
        // the format instead.
        if (options.i_format)
            throw usage_error("--format needs -o DIR");
        // Without -o, exactly two operands are required. Zero or one names what is missing, and a
        // third is reported by its text.
        if (operands.size() < 2)
            throw usage_error(operands.empty() ? "missing SOURCE and OUTPUT" : "missing OUTPUT");
        if (operands.size() > 2)
            throw usage_error("unexpected argument '" + operands[2] + "'");
        // SOURCE comes first and OUTPUT second, in the order the arguments gave them.
        options.i_source = operands[0];
        options.i_output = operands[1];
        // Both are refused before anything is read or written.
        if (!output_format(options.i_output))
            throw usage_error(no_output_format_mistake(options.i_output));
    }
    // The check also applies when --unusable 0-255 is given as one range; mark_ranges would let
    // that through, since no entry is marked twice.
    if (std::all_of(options.i_marks.begin(), options.i_marks.end(),
                    [](entry_mark p_mark) { return p_mark == entry_mark::unusable; }))
        throw usage_error("every entry is marked \"Don't Use\": no entry is left for any pixel");
    // The transparent entry takes no opaque pixel: another entry must be left for them.
    if (options.i_transparentEntry) {
        // The search is for any entry other than the transparent one that is not unusable; the
        // transparent entry's own mark is ignored. For example, "--unusable 0-254 --transparent
        // 255" leaves no such entry and is refused. "--unusable 0-254 --transparent 100" is
        // accepted because entry 255 stays open.
        const int transparent = *options.i_transparentEntry;
        bool otherUsable = false;
        for (std::size_t entry = 0; entry < options.i_marks.size(); ++entry)
            otherUsable = otherUsable || (entry != static_cast<std::size_t>(transparent) &&
                                          options.i_marks[entry] != entry_mark::unusable);
        if (!otherUsable)
            throw usage_error("every entry but the transparent entry " + std::to_string(transparent) +
                              " is marked \"Don't Use\": no entry is left for the opaque pixels");
    }
    return options;
}

// The names match exactly and are case-sensitive, so "JASC" gives none. "txt" and "paintnet" name
// the same format, and "riff" names microsoft_pal_file.
std::optional<vendrix::palettesaver::FileType> palette_format_named(const std::string& p_name)
{
    using vendrix::palettesaver;
    if (p_name == "jasc")
        return palettesaver::jasc_pal_file;
    if (p_name == "riff")
        return palettesaver::microsoft_pal_file;
    if (p_name == "act")
        return palettesaver::adobe_color_table_file;
    if (p_name == "bmp")
        return palettesaver::bmp_file;
    if (p_name == "pcx")
        return palettesaver::pcx_file;
    if (p_name == "png")
        return palettesaver::png_file;
    if (p_name == "gpl")
        return palettesaver::gimp_palette_file;
    if (p_name == "hex")
        return palettesaver::hex_file;
    if (p_name == "txt" || p_name == "paintnet")
        return palettesaver::paint_net_file;
    return std::nullopt;
}

// Every entry gets the call for its own mark, open entries included, so the palette's marks come
// entirely from i_marks. The colors are not touched here.
void apply_marks(const reduce_options& p_options, vendrix::palette& p_palette)
{
    for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry) {
        switch (p_options.i_marks[entry]) {
        case entry_mark::open: p_palette.set_open(entry); break;
        case entry_mark::fixed: p_palette.set_fixed(entry); break;
        case entry_mark::unusable: p_palette.set_unusable(entry); break;
        }
    }
}

// This is also the check parse_arguments applies to OUTPUT, so the parser and the run agree on
// which names are acceptable.
std::optional<vendrix::bitmap::FileType> output_format(const std::string& p_fileName)
{
    return vendrix::image_file_type_named(p_fileName);
}

std::optional<vendrix::bitmap::FileType> output_format_named(const std::string& p_name)
{
    // image_file_extension gives a character pointer, and +1 skips its leading dot, so "png"
    // matches ".png". The comparison is exact, so "PNG" gives none even though OUTPUT extensions
    // accept any letter case.
    for (const vendrix::bitmap::FileType format : OUTPUT_FORMATS)
        if (p_name == vendrix::image_file_extension(format) + 1)
            return format;
    return std::nullopt;
}

// Copies the extension text into a std::string, dot included.
std::string format_extension(vendrix::bitmap::FileType p_format)
{
    return vendrix::image_file_extension(p_format);
}

// The list of extensions is built from OUTPUT_FORMATS, so the message stays in step with the
// formats output_format_named accepts.
std::string no_output_format_mistake(const std::string& p_fileName)
{
    return "OUTPUT '" + p_fileName + "' names no format vendrix-reduce writes (use " + output_extension_list() + ")";
}

std::string usage_text()
{
    // The adjacent literals form one string, and the + joins the hardware options' lines into the
    // middle of the help, between --color-space and --stats.
    return "Usage: vendrix-reduce [options] SOURCE OUTPUT\n"
           "  or:  vendrix-reduce [options] -o DIR SOURCE...\n"
           "Reduce a BMP, PCX or PNG image to an 8-bit image with a 256-entry palette, or several images\n"
           "to 8-bit images that share one palette.\n"
           "\n"
           "  SOURCE              BMP or PCX at 8, 16, 24 or 32 bits per pixel, or any PNG (format\n"
           "                      recognised by content)\n"
           "  OUTPUT              the 8-bit indexed result, as BMP, PCX or PNG by the name's extension:\n"
           "                      .bmp, .pcx or .png (any letter case)\n"
           "  -o DIR              reduce every SOURCE with one shared palette: the colors of all of them\n"
           "                      are counted together and each result goes to the existing folder DIR\n"
           "                      under the source's name with the output format's extension\n"
           "  --format FORMAT     bmp, pcx or png for the results of -o (default: the source's format)\n"
           "  --fixed RANGES      mark entries \"Don't Change\", e.g. 0-15,255\n"
           "  --unusable RANGES   mark entries \"Don't Use\"; every other entry is \"Available\"\n"
           "  --palette FILE      start from the colors of a palette file (JASC-PAL, RIFF PAL, ACT, BMP,\n"
           "                      PCX, PNG, GIMP .gpl, .hex or Paint.NET .txt, recognised by content);\n"
           "                      fixed and unusable entries keep them\n"
           "  --save-palette FILE\n"
           "                      also write the final palette to FILE\n"
           "  --palette-format FORMAT\n"
           "                      jasc, riff, act, bmp, pcx, png, gpl, hex or txt (paintnet) for\n"
           "                      --save-palette (default: by the name's extension: .act, .bmp, .pcx,\n"
           "                      .png, .gpl, .hex, .txt, else JASC-PAL)\n"
           "  --transparent N     source pixels with alpha below 128 become entry N, which no other\n"
           "                      pixel uses; a PNG output marks entry N transparent (a source\n"
           "                      without such pixels is reduced as without this option)\n"
           "  --png-compression LEVEL\n"
           "                      zlib level of PNG results, 0-9 (default 6): 1 writes a 4096 x 4096\n"
           "                      result about 2.5 times as fast as 6, some 10% larger; 9 is smallest\n"
           "                      and slowest\n"
           "  --refine            refine the new colors: closer to the source, a little slower; the\n"
           "                      marks hold as without it\n"
           "  --dither METHOD     which entry each pixel gets once the palette is chosen: none (the\n"
           "                      nearest, default), fs (serpentine Floyd-Steinberg error diffusion,\n"
           "                      the error carried on limited) or ordered (a Bayer pattern mixing the\n"
           "                      entries around each color); a pixel of exactly an entry's color\n"
           "                      keeps that entry, and transparent pixels take no part\n"
           "  --dither-level N    0-100 (default 100): for fs the share of the error carried on, for\n"
           "                      ordered the strength of the pattern; 0 is no dithering\n"
           "  --dither-matrix N   2, 4 or 8 (default 8): the size of the ordered pattern\n"
           "  --color-space SPACE rgb (default) or oklab: the space in which --refine measures the\n"
           "                      error of its colors and each pixel gets its nearest entry (also\n"
           "                      within --dither and for a palette given whole); oklab matches\n"
           "                      colors as people see them\n" +
           hardware_usage_text() +
           "  --stats             after the run, print the PSNR of the result against the source, the\n"
           "                      mean and largest color error and the number of entries used (with\n"
           "                      -o: of each image, then of all together)\n"
           "  -v, --verbose       print the reduction log to standard error\n"
           "  -q, --quiet         no progress bar\n"
           "  -h, --help          show this help and exit\n"
           "      --version       show the version and exit\n"
           "\n"
           "Fixed and unusable entries keep their colors (black without --palette); at least one entry\n"
           "must not be unusable.\n"
           "OUTPUT and the --save-palette file are renamed into place only when both were written in full:\n"
           "a usage error, a cancel or a failure before that leaves both as they were. With -o the same\n"
           "holds for every result: when any source cannot be read or any result cannot be written,\n"
           "nothing is put in place.\n"
           "Exit status: 0 success, 1 failure, 2 usage error, 130 cancelled (Ctrl-C).\n";
}

}  // namespace vendrix_cli
