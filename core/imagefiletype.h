#pragma once
// The one place that tells an image file's format from its first bytes: "BM" for a Windows
// bitmap, the PNG signature's first four bytes, and byte 10 for a PCX file (which has no more
// signature than that). A file of one byte is none of them. Also the formats' extensions, by
// which results are named.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "bitmap.h"

namespace vendrix {

// How many first bytes image_file_type looks at.
inline constexpr std::size_t IMAGE_SIGNATURE_BYTES = 4;

// The format of a file that starts with the p_size bytes at p_bytes (fewer than
// IMAGE_SIGNATURE_BYTES when the file is shorter); none when it is none of the three.
std::optional<bitmap::FileType> image_file_type(const std::uint8_t* p_bytes, std::size_t p_size);
// The format of the file at p_path; none when it cannot be read or is none of the three.
std::optional<bitmap::FileType> image_file_type_of(const std::string& p_path);

// The format a file name's extension names: .bmp, .pcx or .png after its last dot, in any letter
// case; none for any other name. This is how results are named, never how sources are read.
std::optional<bitmap::FileType> image_file_type_named(const std::string& p_fileName);
// The extension of a format's files: ".bmp", ".pcx" or ".png".
const char* image_file_extension(bitmap::FileType p_format);

}  // namespace vendrix
