#pragma once
// The file format codes of the C interface as the core's file types.
#include <string>

#include "bitmap.h"
#include "palettesaver.h"

namespace vendrix_lib {

// The image format of a VENDRIX_IMAGE_ code, by the extension of p_fileName for BY_NAME.
// Throws api_error (argument) for an unknown code or an extension that names no format.
vendrix::bitmap::FileType image_format(int p_format, const std::string& p_fileName);

// Saves p_palette to p_fileName in the format of a VENDRIX_PALETTE_ code, by the name's
// extension for BY_NAME. Throws api_error (argument) for an unknown code, and api_error (file)
// naming the file when it cannot be written.
void save_palette(const vendrix::palette& p_palette, const std::string& p_fileName, int p_format);

}  // namespace vendrix_lib
