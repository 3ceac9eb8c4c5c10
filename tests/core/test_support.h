#pragma once
// Helpers shared by the core tests: scratch folders, whole-file byte I/O and the save seam.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "replacing_file.h"

namespace vendrix_test {

using bytes = std::vector<std::uint8_t>;

// A fresh, empty folder removed again when the object goes away.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    std::string file(const std::string& p_name) const { return (i_path / p_name).string(); }
    const std::filesystem::path& path() const { return i_path; }

private:
    std::filesystem::path i_path;
};

bytes read_file(const std::string& p_path);
void write_file(const std::string& p_path, const bytes& p_bytes);
void write_file(const std::string& p_path, const std::string& p_text);
// Path of a fixture under tests/data.
std::string data_file(const std::string& p_name);

// Puts p_calls in place of the system calls and temporary names every save uses, and the real
// ones back when the object goes away.
class scoped_save_calls {
public:
    explicit scoped_save_calls(const vendrix::replacing_file_calls& p_calls)
    {
        vendrix::g_replacingFileCalls = p_calls;
    }
    ~scoped_save_calls() { vendrix::g_replacingFileCalls = vendrix::system_replacing_file_calls(); }
    scoped_save_calls(const scoped_save_calls&) = delete;
    scoped_save_calls& operator=(const scoped_save_calls&) = delete;
};

// The names in p_folder, sorted.
std::vector<std::string> folder_entries(const std::filesystem::path& p_folder);

// Little-endian appenders for building file images in tests.
void put16(bytes& p_out, std::uint32_t p_value);
void put32(bytes& p_out, std::uint32_t p_value);

}  // namespace vendrix_test
