// Image formats told from the first bytes of a file.
#include "imagefiletype.h"

#include <cctype>
#include <fstream>

namespace vendrix {

namespace {

// Maps each extension, lower case with its dot, to its format; image_file_type_named and
// image_file_extension both walk this table in order.
struct image_extension {
    const char* i_extension;
    bitmap::FileType i_format;
};
constexpr image_extension IMAGE_EXTENSIONS[] = {
    {".bmp", bitmap::bmp_file},
    {".pcx", bitmap::pcx_file},
    {".png", bitmap::png_file},
};

}  // namespace

std::optional<bitmap::FileType> image_file_type(const std::uint8_t* p_bytes, std::size_t p_size)
{
    if (p_size >= 2 && p_bytes[0] == 'B' && p_bytes[1] == 'M')
        return bitmap::bmp_file;
    // Only the PNG signature's first four bytes are compared, because IMAGE_SIGNATURE_BYTES is 4.
    if (p_size >= 4 && p_bytes[0] == 0x89 && p_bytes[1] == 'P' && p_bytes[2] == 'N' && p_bytes[3] == 'G')
        return bitmap::png_file;
    // The first bytes tested here differ ('B', 0x89, 10), so the order of the checks cannot change
    // a result. The size test means a one-byte file holding 10 is none.
    if (p_size >= 2 && p_bytes[0] == 10)
        return bitmap::pcx_file;
    return std::nullopt;
}

std::optional<bitmap::FileType> image_file_type_of(const std::string& p_path)
{
    std::ifstream file(p_path, std::ios::binary);
    // gcount is the number of bytes actually read: 0 when the file cannot be opened, fewer than
    // four for a short file, so image_file_type never looks at unread bytes.
    char bytes[IMAGE_SIGNATURE_BYTES] = {};
    file.read(bytes, sizeof bytes);
    return image_file_type(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(file.gcount()));
}

std::optional<bitmap::FileType> image_file_type_named(const std::string& p_fileName)
{
    // The last dot counts: "a.tar.PNG" gives ".png" once lowered, and "dir.x/file" gives
    // ".x/file", which matches nothing.
    const std::string::size_type dot = p_fileName.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::string extension = p_fileName.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const image_extension& known : IMAGE_EXTENSIONS)
        if (extension == known.i_extension)
            return known.i_format;
    return std::nullopt;
}

const char* image_file_extension(bitmap::FileType p_format)
{
    for (const image_extension& known : IMAGE_EXTENSIONS)
        if (known.i_format == p_format)
            return known.i_extension;
    return ".bmp";
}

}  // namespace vendrix
