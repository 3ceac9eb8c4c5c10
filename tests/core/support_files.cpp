// Scratch folders and whole-file byte I/O for the core tests.
#include "test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vendrix_test {

// Tries up to 100 random names under the system temporary folder. create_directory answers false
// when the name already exists, so a clash just draws another number. Only 100 clashes or failures
// in a row throw.
scratch_dir::scratch_dir()
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("vendrix-test-" + std::to_string(entropy()));
        if (fs::create_directory(candidate)) {
            i_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

// Owner permissions are added back first, so a test that made the folder read-only does not block
// remove_all. Both calls report into an ignored error code, so the destructor never throws.
scratch_dir::~scratch_dir()
{
    std::error_code ignored;
    fs::permissions(i_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(i_path, ignored);
}

std::vector<std::string> folder_entries(const fs::path& p_folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(p_folder))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no fixed order, so tests can compare the list
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

bytes read_file(const std::string& p_path)
{
    std::ifstream in(p_path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + p_path);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& p_path, const bytes& p_bytes)
{
    std::ofstream out(p_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(p_bytes.data()), static_cast<std::streamsize>(p_bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p_path);
}

void write_file(const std::string& p_path, const std::string& p_text)
{
    write_file(p_path, bytes(p_text.begin(), p_text.end()));
}

std::string data_file(const std::string& p_name)
{
    return (fs::path(VENDRIX_TEST_DATA_DIR) / p_name).string();
}

// Little-endian, low byte first: 0x1234 appends 0x34 then 0x12. Bits above 16 are dropped.
void put16(bytes& p_out, std::uint32_t p_value)
{
    p_out.push_back(static_cast<std::uint8_t>(p_value));
    p_out.push_back(static_cast<std::uint8_t>(p_value >> 8));
}

void put32(bytes& p_out, std::uint32_t p_value)
{
    put16(p_out, p_value & 0xFFFF);
    put16(p_out, p_value >> 16);
}

}  // namespace vendrix_test
