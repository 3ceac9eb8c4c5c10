#pragma once
// Helpers shared by the core tests: scratch folders and whole-file byte I/O.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// Little-endian appenders for building file images in tests.
void put16(bytes& p_out, std::uint32_t p_value);
void put32(bytes& p_out, std::uint32_t p_value);

}  // namespace vendrix_test
