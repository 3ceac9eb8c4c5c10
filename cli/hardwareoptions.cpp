// Parsing the tile, color depth and strict options of vendrix-reduce.
#include "hardwareoptions.h"

#include "colordepth.h"
#include "usage_error.h"

namespace vendrix_cli {

namespace {

// A decimal number of one to four digits.
bool parse_small(const std::string& p_text, int& p_value)
{
    // Four digits cap the value at 9999, so it cannot overflow. An empty text and any sign or
    // space are rejected.
    if (p_text.empty() || p_text.size() > 4)
        return false;
    p_value = 0;
    for (const char c : p_text) {
        // Returning false can leave p_value partly built; every caller throws in that case.
        if (c < '0' || c > '9')
            return false;
        // Parsing "16": 0 × 10 + 1 = 1, then 1 × 10 + 6 = 16.
        p_value = p_value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

bool take_hardware_option(const std::string& p_name, bool p_hasValue, const std::string& p_value,
                          const std::vector<std::string>& p_arguments, std::size_t& p_next,
                          hardware_arguments& p_arguments_out)
{
    vendrix::hardware_options& options = p_arguments_out.i_options;
    // --strict is a bare flag, so a form with an attached value is a usage error.
    if (p_name == "--strict") {
        if (p_hasValue)
            throw usage_error("--strict takes no value");
        options.i_strict = true;
        return true;
    }
    // The needs text also decides which names this function handles. A null result returns false,
    // so the caller can try other options.
    const char* needs = p_name == "--tile-palettes"  ? " needs a number of sub-palettes 1-16"
                        : p_name == "--palette-size" ? " needs a number of colors per sub-palette"
                        : p_name == "--tile-size"    ? " needs a size WxH, e.g. 8x8"
                        : p_name == "--color-depth"  ? " needs one of 15, 12, 9 or 6"
                                                     : nullptr;
    if (needs == nullptr)
        return false;
    std::string value = p_value;
    if (!p_hasValue) {
        // Without an attached value, the value is the next argument and p_next moves onto it. With
        // "--tile-size" at p_next and "8x8" after it, value becomes "8x8" and p_next points at
        // "8x8". With no argument after the name, the usage error is thrown.
        if (p_next + 1 >= p_arguments.size())
            throw usage_error(p_name + needs);
        value = p_arguments[++p_next];
    }
    int number = 0;
    if (p_name == "--tile-palettes") {
        // The upper bound comes from MAX_TILE_PALETTES, while the message says 16.
        if (!parse_small(value, number) || number < 1 || number > vendrix::hardware_options::MAX_TILE_PALETTES)
            throw usage_error("--tile-palettes: '" + value + "' is not a number of sub-palettes 1-16");
        options.i_tilePalettes = number;
    } else if (p_name == "--palette-size") {
        if (!parse_small(value, number) || number < 1 || number > 256)
            throw usage_error("--palette-size: '" + value + "' is not a number of colors 1-256");
        options.i_paletteSize = number;
        // The flag records that the option was given, so the later check can reject it without
        // --tile-palettes; a default value would not show that.
        p_arguments_out.i_paletteSizeGiven = true;
    } else if (p_name == "--tile-size") {
        // The text is split at the first 'x'. "8x8x8" fails because "8x8" is not a number, and
        // "x8" fails on its empty width.
        const std::size_t cross = value.find('x');
        int width = 0;
        int height = 0;
        if (cross == std::string::npos || !parse_small(value.substr(0, cross), width) ||
            !parse_small(value.substr(cross + 1), height) || width < 1 || height < 1 || width > 1024 || height > 1024)
            throw usage_error("--tile-size: '" + value + "' is not a size WxH of 1-1024 pixels each, e.g. 8x8");
        options.i_tileWidth = width;
        options.i_tileHeight = height;
        p_arguments_out.i_tileSizeGiven = true;
    } else {
        // bits_per_channel_of_depth returns 0 for any depth it does not accept, which the check
        // relies on.
        if (!parse_small(value, number) || vendrix::bits_per_channel_of_depth(number) == 0)
            throw usage_error("--color-depth: '" + value + "' is not one of 15, 12, 9 or 6");
        options.i_bitsPerChannel = vendrix::bits_per_channel_of_depth(number);
    }
    return true;
}

void check_hardware_arguments(const hardware_arguments& p_arguments, int p_transparentEntry)
{
    const vendrix::hardware_options& options = p_arguments.i_options;
    // Without tile palettes, the size options have no use and are rejected. The transparent entry
    // is not checked here.
    if (!options.tiles()) {
        if (p_arguments.i_paletteSizeGiven)
            throw usage_error("--palette-size needs --tile-palettes N");
        if (p_arguments.i_tileSizeGiven)
            throw usage_error("--tile-size needs --tile-palettes N");
        return;
    }
    // 16 sub-palettes of 16 colors need exactly 256 entries and pass, while 16 of 17 need 272 and
    // fail. At most 16 × 256 = 4096, so the product cannot overflow.
    if (options.i_tilePalettes * options.i_paletteSize > 256)
        throw usage_error("--tile-palettes " + std::to_string(options.i_tilePalettes) + " of --palette-size " +
                          std::to_string(options.i_paletteSize) + " need " +
                          std::to_string(options.i_tilePalettes * options.i_paletteSize) +
                          " entries; the palette has 256");
    // The entry is local to each sub-palette, so it must be below the size. With size 16, 15
    // passes and 16 fails; a negative entry always passes.
    if (p_transparentEntry >= options.i_paletteSize)
        throw usage_error("--transparent " + std::to_string(p_transparentEntry) +
                          ": with --tile-palettes it is the local entry of every sub-palette, 0-" +
                          std::to_string(options.i_paletteSize - 1));
}

std::string hardware_usage_text()
{
    // The ranges given here match the checks in take_hardware_option and check_hardware_arguments.
    return "  --tile-palettes N   every tile takes its indices from one of N sub-palettes (1-16):\n"
           "                      sub-palette k is entries k*S to k*S+S-1; the tiles' exact colors\n"
           "                      are packed when they fit, else the tiles' groups and colors are\n"
           "                      chosen together; entries from N*S on are not used; a transparent\n"
           "                      entry L is local entry L of every sub-palette\n"
           "  --palette-size S    colors per sub-palette (default 16; N*S at most 256)\n"
           "  --tile-size WxH     tile width and height in pixels (default 8x8); the image must be a\n"
           "                      whole number of tiles\n"
           "  --color-depth BITS  15, 12, 9 or 6: every written color on the levels of 5, 4, 3 or 2\n"
           "                      bits per channel (fixed entries keep their colors)\n"
           "  --strict            no color may change: fail (exit 1) naming the tiles that do not fit,\n"
           "                      or without --tile-palettes the colors that no usable entry holds\n";
}

}  // namespace vendrix_cli
