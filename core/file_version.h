#pragma once
// Noticing that a file changed while it was read. A file's version is its identity, size and change
// times, compared before and after the read. A write sets the times when it starts, not when it
// ends: the version compared with is taken once no write is under way, where the file system lets
// a reader wait for that, and for a file changed in the last seconds the content itself is also
// compared, by a digest taken before and after the read.
#include <cstdint>
#include <optional>
#include <string>

namespace vendrix {

struct file_version {
    std::uint64_t i_device = 0;
    std::uint64_t i_inode = 0;
    std::int64_t i_size = 0;
    std::int64_t i_modifiedSeconds = 0;
    std::int64_t i_modifiedNanoseconds = 0;
    std::int64_t i_changedSeconds = 0;
    std::int64_t i_changedNanoseconds = 0;

    bool operator==(const file_version&) const = default;
};

// The version of the regular file at p_path now; none when it cannot be looked at or is not a
// regular file (a device or pipe has no versions to compare).
std::optional<file_version> version_of(const std::string& p_path);

// Watches one read of a file: made just before the file is opened, asked once the read is done.
class version_watch {
public:
    explicit version_watch(const std::string& p_path);

    // True when what was read since this watch was made is the file's content at one moment: the
    // file has the same version as then and, when it had changed shortly before, the same content.
    // Also true for a path that was no regular file when the watch was made.
    bool unchanged() const;

private:
    std::string i_path;
    std::optional<file_version> i_before;
    // False when the file kept changing while the watch was made.
    bool i_settled = false;
    std::optional<std::uint64_t> i_digestBefore;
};

}  // namespace vendrix
