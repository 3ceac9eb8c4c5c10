// Image formats told from the first bytes of a file.
#include "imagefiletype.h"

#include <fstream>

namespace vendrix {

std::optional<bitmap::FileType> image_file_type(const std::uint8_t* p_bytes, std::size_t p_size)
{
    if (p_size >= 2 && p_bytes[0] == 'B' && p_bytes[1] == 'M')
        return bitmap::bmp_file;
    if (p_size >= 4 && p_bytes[0] == 0x89 && p_bytes[1] == 'P' && p_bytes[2] == 'N' && p_bytes[3] == 'G')
        return bitmap::png_file;
    if (p_size >= 2 && p_bytes[0] == 10)
        return bitmap::pcx_file;
    return std::nullopt;
}

std::optional<bitmap::FileType> image_file_type_of(const std::string& p_path)
{
    std::ifstream file(p_path, std::ios::binary);
    char bytes[IMAGE_SIGNATURE_BYTES] = {};
    file.read(bytes, sizeof bytes);
    return image_file_type(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(file.gcount()));
}

}  // namespace vendrix
