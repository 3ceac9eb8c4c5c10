// The C interface's palette files: reading and writing 256 colors in any of the nine formats.
#include <algorithm>
#include <cstring>
#include <string>

#include "apierror.h"
#include "formats.h"
#include "paletteloader.h"
#include "vendrix/vendrix.h"

using vendrix_lib::api_error;
using vendrix_lib::apimessage;

namespace {

// Copies the message of a failed call into the caller's buffer, cut short to fit.
int with_message(int p_code, const apimessage& p_message, char* p_buffer, size_t p_size)
{
    // Only a failed call writes the buffer, so after success the caller's buffer is left as it
    // was. A null buffer or a size of zero writes nothing, which also keeps p_size - 1 from
    // wrapping around. The text is cut to p_size - 1 bytes and always ends with a terminator: with
    // a size of 5, "no file name given" becomes "no f".
    if (p_code != VENDRIX_OK && p_buffer != nullptr && p_size > 0) {
        const char* text = p_message.text();
        const std::size_t length = std::min(std::strlen(text), p_size - 1);
        std::memcpy(p_buffer, text, length);
        p_buffer[length] = '\0';
    }
    return p_code;
}

void require_name(const char* p_path)
{
    // A null pointer and an empty string are both refused as argument errors, before any file is
    // touched.
    if (p_path == nullptr || *p_path == '\0')
        throw api_error{VENDRIX_ERROR_ARGUMENT, "no file name given"};
}

}  // namespace

extern "C" {

int vendrix_palette_load(const char* p_path, unsigned char p_rgb[768], char* p_message, size_t p_messageSize)
{
    apimessage message;
    const int code = vendrix_lib::guarded(message, [&] {
        require_name(p_path);
        if (p_rgb == nullptr)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no place for the colors given"};
        vendrix::paletteloader loader;
        const vendrix::palette* loaded = nullptr;
        // The loader's own error becomes a file error that names the path. The pointer taken here
        // stays usable below only because the loader lives until the end of the lambda.
        try {
            loaded = &loader.load_from(p_path);
        } catch (const vendrix::paletteloader::error& caught) {
            throw api_error{VENDRIX_ERROR_FILE, vendrix_lib::about_file(p_path, caught.i_simpleMessage)};
        }
        // Packs each entry as three bytes, red, green and blue, so entry 2 fills bytes 6, 7 and 8.
        // p_rgb must hold 3 * NUM_ENTRIES bytes.
        for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry) {
            p_rgb[3 * entry] = loaded->i_colors[entry].i_red;
            p_rgb[3 * entry + 1] = loaded->i_colors[entry].i_green;
            p_rgb[3 * entry + 2] = loaded->i_colors[entry].i_blue;
        }
        return VENDRIX_OK;
    });
    return with_message(code, message, p_message, p_messageSize);
}

int vendrix_palette_save(const unsigned char p_rgb[768], const char* p_path, int p_format, char* p_message,
                         size_t p_messageSize)
{
    apimessage message;
    const int code = vendrix_lib::guarded(message, [&] {
        require_name(p_path);
        if (p_rgb == nullptr)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no colors given"};
        // Rebuilds a palette from the packed triples, reading them in the same order as the load
        // above, and hands it to save_palette with the format code as given.
        vendrix::palette colors;
        for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry)
            colors.i_colors[entry] = vendrix::color(p_rgb[3 * entry], p_rgb[3 * entry + 1], p_rgb[3 * entry + 2]);
        vendrix_lib::save_palette(colors, p_path, p_format);
        return VENDRIX_OK;
    });
    return with_message(code, message, p_message, p_messageSize);
}

}  // extern "C"
