// Positioned reads that treat a short file as zero-filled.
#include "file_reading.h"

#include <cstring>
#include <limits>

namespace vendrix {

std::size_t read_at(std::ifstream& p_file, std::uint64_t p_offset, void* p_dest, std::size_t p_size)
{
    // A previous read that hit the end leaves the eof flag set, and seekg would then fail;
    // clearing the flags first makes every call start fresh.
    p_file.clear();
    // An offset that does not fit in streamoff cannot be sought to, so nothing is read and 0 is
    // returned.
    if (p_offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()))
        return 0;
    p_file.seekg(static_cast<std::streamoff>(p_offset), std::ios::beg);
    if (!p_file) {
        p_file.clear();
        return 0;
    }
    p_file.read(static_cast<char*>(p_dest), static_cast<std::streamsize>(p_size));
    // gcount is the number of bytes actually read, smaller than p_size when the file ends early;
    // clearing afterwards keeps the stream usable for the next call.
    const std::size_t got = static_cast<std::size_t>(p_file.gcount());
    p_file.clear();
    return got;
}

std::size_t read_at_filled(std::ifstream& p_file, std::uint64_t p_offset, void* p_dest, std::size_t p_size,
                           std::uint8_t p_fill)
{
    // The fill goes in before the read, so bytes the file lacks keep p_fill.
    std::memset(p_dest, p_fill, p_size);
    return read_at(p_file, p_offset, p_dest, p_size);
}

std::uint64_t file_size(std::ifstream& p_file)
{
    p_file.clear();
    p_file.seekg(0, std::ios::end);
    const std::streamoff end = p_file.tellg();
    p_file.clear();
    // tellg gives -1 on failure, and that is reported as size 0.
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace vendrix
