// The file format codes of the C interface.
#include "formats.h"

#include <optional>

#include "apierror.h"
#include "imagefiletype.h"
#include "vendrix/vendrix.h"

namespace vendrix_lib {

// Explicit codes map straight to a file type. BY_NAME leaves the switch to look at the extension,
// and any other number, such as 7, is an argument error naming it.
vendrix::bitmap::FileType image_format(int p_format, const std::string& p_fileName)
{
    switch (p_format) {
    case VENDRIX_IMAGE_BMP: return vendrix::bitmap::bmp_file;
    case VENDRIX_IMAGE_PCX: return vendrix::bitmap::pcx_file;
    case VENDRIX_IMAGE_PNG: return vendrix::bitmap::png_file;
    case VENDRIX_IMAGE_BY_NAME: break;
    default: throw api_error{VENDRIX_ERROR_ARGUMENT, "unknown image format " + std::to_string(p_format)};
    }
    // By the extension, as vendrix-reduce takes OUTPUT.
    if (const std::optional<vendrix::bitmap::FileType> named = vendrix::image_file_type_named(p_fileName))
        return *named;
    // Reached only for BY_NAME when the extension names no image format.
    throw api_error{VENDRIX_ERROR_ARGUMENT,
                    "'" + p_fileName + "' names no image format (use .bmp, .pcx or .png, or give the format)"};
}

// TYPES is indexed by code minus one: VENDRIX_PALETTE_JASC (1) picks TYPES[0], and
// VENDRIX_PALETTE_TXT (9) picks TYPES[8], paint_net_file.
void save_palette(const vendrix::palette& p_palette, const std::string& p_fileName, int p_format)
{
    using vendrix::palettesaver;
    // The VENDRIX_PALETTE_ codes from 1 in the order of palettesaver's file types.
    constexpr palettesaver::FileType TYPES[] = {
        palettesaver::jasc_pal_file,     palettesaver::microsoft_pal_file, palettesaver::adobe_color_table_file,
        palettesaver::bmp_file,          palettesaver::pcx_file,           palettesaver::png_file,
        palettesaver::gimp_palette_file, palettesaver::hex_file,           palettesaver::paint_net_file,
    };
    constexpr int TYPE_COUNT = static_cast<int>(sizeof TYPES / sizeof TYPES[0]);
    // Ties the table's length to the highest code, so a new code without a matching type fails to
    // compile.
    static_assert(TYPE_COUNT == VENDRIX_PALETTE_TXT, "a type for every VENDRIX_PALETTE_ code");
    // Rejects codes below BY_NAME or above 9, such as 10, before TYPES is indexed.
    if (p_format < VENDRIX_PALETTE_BY_NAME || p_format > TYPE_COUNT)
        throw api_error{VENDRIX_ERROR_ARGUMENT, "unknown palette format " + std::to_string(p_format)};
    try {
        palettesaver saver;
        if (p_format == VENDRIX_PALETTE_BY_NAME)
            saver.save_as(p_palette, p_fileName);
        else
            saver.save_as(p_palette, p_fileName, TYPES[p_format - 1]);
    } catch (const palettesaver::error& caught) {
        // Only palettesaver errors are rewrapped, as file errors with the file name in front;
        // anything else propagates to the caller's guard.
        throw api_error{VENDRIX_ERROR_FILE, about_file(p_fileName, caught.i_simpleMessage)};
    }
}

}  // namespace vendrix_lib
