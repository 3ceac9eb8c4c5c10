// Versions of files, and watches over the reads of them.
#include "file_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vendrix {

namespace {

constexpr std::int64_t SECOND = 1000000000;
// A file changed less than this long before a read may still be being written.
constexpr std::int64_t SETTLING_TIME = 2 * SECOND;

std::int64_t last_change(const file_version& p_version)
{
    return std::max(p_version.i_changedSeconds * SECOND + p_version.i_changedNanoseconds,
                    p_version.i_modifiedSeconds * SECOND + p_version.i_modifiedNanoseconds);
}

std::int64_t coarse_now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec * SECOND + now.tv_nsec;
}

// File times follow the system's coarse clock, a tick at a time (whole seconds on some file
// systems): a change within the tick of the last one could keep the file's times. Waits, for a file
// changed that recently, until any change from now on shows as a new version.
void wait_until_changes_show(const file_version& p_version)
{
    const std::int64_t lastChange = last_change(p_version);
    const bool wholeSeconds = p_version.i_changedNanoseconds == 0 && p_version.i_modifiedNanoseconds == 0;
    const std::int64_t firstShowing = wholeSeconds ? (lastChange / SECOND + 1) * SECOND : lastChange + 1;
    for (;;) {
        const std::int64_t now = coarse_now();
        // Times further ahead than the clock were not set by a write now: a write gets other times.
        if (now >= firstShowing || lastChange > now + SECOND / 10)
            return;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// Waits for a write to the file that is under way. A seek for data takes the lock that a write
// holds from the moment it sets the file's times until its last byte is in (ext4, tmpfs, btrfs,
// overlays of them); elsewhere this returns at once and the digest has to tell.
void wait_for_writes_under_way(const std::string& p_path)
{
    const int descriptor = ::open(p_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return;
    lseek(descriptor, 0, SEEK_DATA);
    ::close(descriptor);
}

// A digest of the file's whole content, or none when it cannot be read.
std::optional<std::uint64_t> content_digest(const std::string& p_path)
{
    const int descriptor = ::open(p_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    constexpr std::size_t CHUNK = std::size_t(1) << 20;
    std::vector<std::uint8_t> buffer(CHUNK + 8);
    std::uint64_t digest = 0x243F6A8885A308D3u;
    std::uint64_t length = 0;
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer.data(), CHUNK);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        const auto size = static_cast<std::size_t>(got);
        std::memset(buffer.data() + size, 0, 8);
        for (std::size_t at = 0; at < size; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, buffer.data() + at, 8);
            digest = (digest ^ word) * 0x9E3779B97F4A7C15u;
            digest ^= digest >> 29;
        }
        length += size;
    }
    ::close(descriptor);
    if (failed)
        return std::nullopt;
    return digest ^ length;
}

}  // namespace

std::optional<file_version> version_of(const std::string& p_path)
{
    struct stat status {};
    if (stat(p_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    file_version version;
    version.i_device = static_cast<std::uint64_t>(status.st_dev);
    version.i_inode = static_cast<std::uint64_t>(status.st_ino);
    version.i_size = static_cast<std::int64_t>(status.st_size);
    version.i_modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    version.i_modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    version.i_changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    version.i_changedNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    return version;
}

version_watch::version_watch(const std::string& p_path) : i_path(p_path), i_before(version_of(p_path))
{
    // The version to compare with is one that no write was under way in: a write that started
    // before it was taken has finished, and one that starts later shows in the times.
    for (int attempt = 0; i_before && attempt < 20; ++attempt) {
        wait_until_changes_show(*i_before);
        wait_for_writes_under_way(p_path);
        const std::optional<file_version> settled = version_of(p_path);
        if (settled == i_before) {
            i_settled = true;
            break;
        }
        i_before = settled;
    }
    if (i_settled && last_change(*i_before) > coarse_now() - SETTLING_TIME)
        i_digestBefore = content_digest(p_path);
}

bool version_watch::unchanged() const
{
    if (!i_before)
        return true;
    if (!i_settled)
        return false;
    if (i_digestBefore && content_digest(i_path) != i_digestBefore)
        return false;
    return version_of(i_path) == i_before;
}

}  // namespace vendrix
