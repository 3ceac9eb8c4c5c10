// Writes a file so that a failed write never damages an earlier one.
#include "replacing_file.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace vendrix {

namespace {

std::string unique_temporary_name(const fs::path& p_target)
{
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device entropy;
    std::mt19937 generator(entropy());
    std::uniform_int_distribution<int> pick(0, 35);
    std::error_code ignored;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix = ".tmp-";
        for (int i = 0; i < 8; ++i)
            suffix += DIGITS[pick(generator)];
        fs::path candidate = p_target;
        candidate += suffix;
        if (!fs::exists(fs::symlink_status(candidate, ignored)))
            return candidate.string();
    }
    return {};
}

}  // namespace

replacing_file::replacing_file(const std::string& p_target) : i_target(p_target) {}

replacing_file::~replacing_file()
{
    if (!i_committed)
        discard();
}

bool replacing_file::open()
{
    std::error_code ec;
    fs::path target(i_target);
    if (target.empty())
        return false;
    // Write beside the file a symbolic link points to, so the link itself survives.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec)
            return false;
        target = resolved;
    }
    const fs::file_status status = fs::status(target, ec);
    // Devices and pipes cannot be replaced by renaming; write into them directly.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        if (fs::is_directory(status))
            return false;
        i_inPlace = true;
        i_writePath = target.string();
        i_stream.open(i_writePath, std::ios::binary | std::ios::out | std::ios::trunc);
        return i_stream.is_open();
    }

    i_writePath = unique_temporary_name(target);
    if (i_writePath.empty())
        return false;
    i_stream.open(i_writePath, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!i_stream.is_open()) {
        i_writePath.clear();
        return false;
    }
    if (fs::exists(status))
        fs::permissions(i_writePath, status.permissions(), fs::perm_options::replace, ec);
    i_target = target.string();
    return true;
}

bool replacing_file::commit()
{
    if (!i_stream.is_open())
        return false;
    i_stream.flush();
    const bool written = static_cast<bool>(i_stream);
    i_stream.close();
    if (!written || i_stream.fail()) {
        discard();
        return false;
    }
    if (!i_inPlace) {
        std::error_code ec;
        fs::rename(i_writePath, i_target, ec);
        if (ec) {
            discard();
            return false;
        }
    }
    i_committed = true;
    return true;
}

void replacing_file::discard()
{
    if (i_stream.is_open())
        i_stream.close();
    if (!i_inPlace && !i_writePath.empty()) {
        std::error_code ignored;
        fs::remove(i_writePath, ignored);
    }
    i_writePath.clear();
}

}  // namespace vendrix
