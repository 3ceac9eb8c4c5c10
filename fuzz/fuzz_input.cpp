// Scratch files, the pixel cap and failure reports shared by the fuzz targets.
#include "fuzz_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace vendrix_fuzz {

namespace {

std::set<std::string>& created_paths()
{
    static std::set<std::string> paths;
    return paths;
}

void remove_created_paths()
{
    for (const std::string& path : created_paths())
        std::remove(path.c_str());
}

std::string scratch_folder()
{
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path(ec).string();
}

// The header byte at p_offset, or 0 beyond the end of the input.
std::uint32_t byte_at(const std::uint8_t* p_data, std::size_t p_size, std::size_t p_offset)
{
    return p_offset < p_size ? p_data[p_offset] : 0;
}

std::uint32_t le16_at(const std::uint8_t* p_data, std::size_t p_size, std::size_t p_offset)
{
    return byte_at(p_data, p_size, p_offset) | byte_at(p_data, p_size, p_offset + 1) << 8;
}

std::int32_t le32_at(const std::uint8_t* p_data, std::size_t p_size, std::size_t p_offset)
{
    return static_cast<std::int32_t>(le16_at(p_data, p_size, p_offset) | le16_at(p_data, p_size, p_offset + 2) << 16);
}

}  // namespace

bool beyond_pixel_cap(const std::uint8_t* p_data, std::size_t p_size)
{
    if (MAX_FUZZ_PIXELS == 0 || p_size < 2)
        return false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (p_data[0] == 'B' && p_data[1] == 'M') {
        // biWidth and biHeight of the info header after the 14-byte file header; negative
        // heights are top-down images.
        width = le32_at(p_data, p_size, 18);
        height = le32_at(p_data, p_size, 22);
        if (height < 0)
            height = -height;
    } else if (p_data[0] == 10) {
        // PCX: the window xMin, yMin, xMax, yMax at byte 4, inclusive.
        width = std::int64_t(le16_at(p_data, p_size, 8)) - le16_at(p_data, p_size, 4) + 1;
        height = std::int64_t(le16_at(p_data, p_size, 10)) - le16_at(p_data, p_size, 6) + 1;
    }
    return width > 0 && height > 0 && static_cast<std::uint64_t>(width * height) > MAX_FUZZ_PIXELS;
}

std::string scratch_path(const std::string& p_role)
{
    static const std::string prefix = scratch_folder() + "/vendrix-fuzz-" + std::to_string(getpid()) + "-";
    static std::once_flag cleanupRegistered;
    // The set is built before the exit handler is registered, so it is destroyed after it runs.
    std::call_once(cleanupRegistered, [] {
        created_paths();
        std::atexit(remove_created_paths);
    });
    const std::string path = prefix + p_role;
    created_paths().insert(path);
    return path;
}

void write_input(const std::string& p_path, const std::uint8_t* p_data, std::size_t p_size)
{
    std::FILE* file = std::fopen(p_path.c_str(), "wb");
    if (file == nullptr)
        fail("cannot create the input file", p_path + ": " + std::strerror(errno));
    const bool written = p_size == 0 || std::fwrite(p_data, 1, p_size, file) == p_size;
    if (std::fclose(file) != 0 || !written)
        fail("cannot write the input file", p_path);
}

void fail(const char* p_what, const std::string& p_detail)
{
    std::fprintf(stderr, "vendrix fuzz: %s%s%s\n", p_what, p_detail.empty() ? "" : ": ", p_detail.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace vendrix_fuzz
