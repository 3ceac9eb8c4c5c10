// Turns fuzz inputs into files for the readers.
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

}  // namespace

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
