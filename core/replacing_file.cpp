// Saving through a synced temporary file that is renamed over the target, one file or several.
#include "replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace vendrix {

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;

std::string random_temporary_suffix()
{
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 35);
    std::string suffix = ".tmp-";
    for (int i = 0; i < 8; ++i)
        suffix += DIGITS[pick(generator)];
    return suffix;
}

int close_keeping_errno(int p_fd)
{
    const int saved = errno;
    const int result = ::close(p_fd);
    errno = saved;
    return result;
}

// Syncs a folder so that a rename in it survives a crash. A folder that may not be read, or a
// file system that cannot sync folders, leaves nothing to do: the file itself was synced.
bool sync_folder(const std::string& p_folder)
{
    const int fd = ::open(p_folder.empty() ? "." : p_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES;
    int result;
    do {
        result = g_replacingFileCalls.i_fsync(fd);
    } while (result != 0 && errno == EINTR);
    const bool synced = result == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;
    close_keeping_errno(fd);
    return synced;
}

constexpr replacing_file_calls SYSTEM_CALLS = {::fdatasync, ::fsync, ::rename, random_temporary_suffix};

}  // namespace

replacing_file_calls system_replacing_file_calls()
{
    return SYSTEM_CALLS;
}

replacing_file_calls g_replacingFileCalls = SYSTEM_CALLS;

void replacing_file::descriptor_buffer::attach(int p_fd)
{
    i_fd = p_fd;
    i_failed = false;
    i_systemError = 0;
    i_written = 0;
    i_writtenBack = 0;
    i_buffer.resize(BUFFER_SIZE);
    setp(i_buffer.data(), i_buffer.data() + i_buffer.size());
}

bool replacing_file::descriptor_buffer::detach()
{
    const bool written = write_out() && !i_failed;
    i_fd = -1;
    setp(nullptr, nullptr);
    i_buffer.clear();
    i_buffer.shrink_to_fit();
    return written;
}

replacing_file::descriptor_buffer::int_type replacing_file::descriptor_buffer::overflow(int_type p_byte)
{
    if (!write_out())
        return traits_type::eof();
    if (traits_type::eq_int_type(p_byte, traits_type::eof()))
        return traits_type::not_eof(p_byte);
    *pptr() = traits_type::to_char_type(p_byte);
    pbump(1);
    return p_byte;
}

std::streamsize replacing_file::descriptor_buffer::xsputn(const char* p_bytes, std::streamsize p_count)
{
    if (p_count <= epptr() - pptr()) {
        traits_type::copy(pptr(), p_bytes, static_cast<std::size_t>(p_count));
        pbump(static_cast<int>(p_count));
        return p_count;
    }
    // Larger than the room left: empty the buffer and write these bytes straight through.
    if (!write_out() || !write_all(p_bytes, static_cast<std::size_t>(p_count)))
        return 0;
    return p_count;
}

int replacing_file::descriptor_buffer::sync()
{
    return write_out() ? 0 : -1;
}

bool replacing_file::descriptor_buffer::write_out()
{
    if (i_failed || i_fd < 0)
        return false;
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    if (pending == 0)
        return true;
    const bool written = write_all(pbase(), pending);
    setp(i_buffer.data(), i_buffer.data() + i_buffer.size());
    return written;
}

bool replacing_file::descriptor_buffer::write_all(const char* p_bytes, std::size_t p_count)
{
    while (!i_failed && p_count > 0) {
        const ssize_t done = ::write(i_fd, p_bytes, std::min(p_count, WRITE_BACK_EVERY));
        if (done < 0) {
            if (errno != EINTR) {
                i_failed = true;
                i_systemError = errno;
            }
            continue;
        }
        if (done == 0) {
            // Nothing written and no reason given: the device took no more.
            i_failed = true;
            i_systemError = ENOSPC;
            continue;
        }
        p_bytes += done;
        p_count -= static_cast<std::size_t>(done);
        start_writing_back(static_cast<std::size_t>(done));
    }
    return !i_failed;
}

void replacing_file::descriptor_buffer::start_writing_back(std::size_t p_written)
{
#if defined(SYNC_FILE_RANGE_WRITE)
    // The disk starts on each few megabytes while the rest is still being written, so that the
    // final sync waits only for the last of them. Only a hint: a file that cannot take it is
    // synced as a whole at the end all the same.
    i_written += p_written;
    if (i_written - i_writtenBack >= WRITE_BACK_EVERY) {
        ::sync_file_range(i_fd, static_cast<off_t>(i_writtenBack), static_cast<off_t>(i_written - i_writtenBack),
                          SYNC_FILE_RANGE_WRITE);
        i_writtenBack = i_written;
    }
#else
    (void)p_written;
#endif
}

replacing_file::replacing_file(const std::string& p_target) : i_target(p_target) {}

bool replacing_file::failed(int p_errno)
{
    if (i_systemError == 0)
        i_systemError = p_errno;
    return false;
}

replacing_file::~replacing_file()
{
    if (!i_committed)
        discard();
}

bool replacing_file::open()
{
    if (i_fd >= 0 || i_finished)
        return false;
    std::error_code ec;
    fs::path target(i_target);
    if (target.empty())
        return failed(ENOENT);
    // Write beside the file a symbolic link points to, so the link itself survives.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec)
            return failed(ec.value());
        target = resolved;
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // Devices and pipes cannot be replaced by renaming; write into them directly.
    if (exists && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode))
            return failed(EISDIR);
        i_fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (i_fd < 0)
            return failed(errno);
        i_inPlace = true;
        i_writePath = target.string();
    } else {
        // A new file gets the permissions of any new file (0666 less the umask); a replaced one
        // keeps the target's. The file is private to its owner until those are set.
        const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
        for (int attempt = 0; attempt < NAME_ATTEMPTS && i_fd < 0; ++attempt) {
            const std::string candidate = target.string() + g_replacingFileCalls.i_temporarySuffix();
            // Exclusive: whatever already has this name, a file or a link, is neither followed nor
            // truncated; another name is tried instead.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
            if (fd >= 0) {
                i_fd = fd;
                i_writePath = candidate;
            } else if (errno != EEXIST && errno != EINTR) {
                return failed(errno);
            }
        }
        if (i_fd < 0)
            return failed(EEXIST);
        if (exists && ::fchmod(i_fd, existing.st_mode & 0777) != 0) {
            failed(errno);
            discard();
            return false;
        }
    }
    i_target = target.string();
    i_buffer.attach(i_fd);
    i_stream.rdbuf(&i_buffer);
    return true;
}

bool replacing_file::finish()
{
    if (i_finished)
        return true;
    if (i_fd < 0)
        return false;
    i_stream.flush();
    bool written = static_cast<bool>(i_stream);
    written = i_buffer.detach() && written;
    if (i_buffer.system_error() != 0)
        failed(i_buffer.system_error());
    i_stream.rdbuf(nullptr);
    // Devices are not synced: most cannot be, and nothing replaces them.
    if (written && !i_inPlace) {
        int synced;
        do {
            synced = g_replacingFileCalls.i_fdatasync(i_fd);
        } while (synced != 0 && errno == EINTR);
        written = synced == 0;
        if (!written)
            failed(errno);
    }
    const int fd = i_fd;
    i_fd = -1;
    // A close that fails may mean the data never reached the disk.
    if (::close(fd) != 0 && errno != EINTR)
        written = failed(errno);
    if (!written) {
        discard();
        return false;
    }
    i_finished = true;
    return true;
}

bool replacing_file::commit()
{
    if (!finish() || !move_into_place())
        return false;
    return i_inPlace || sync_folder(folder()) || failed(errno);
}

bool replacing_file::move_into_place()
{
    if (!i_finished)
        return false;
    if (!i_inPlace && g_replacingFileCalls.i_rename(i_writePath.c_str(), i_target.c_str()) != 0) {
        failed(errno);
        discard();
        return false;
    }
    i_committed = true;
    return true;
}

std::string replacing_file::folder() const
{
    return i_inPlace ? std::string() : fs::path(i_target).parent_path().string();
}

void replacing_file::discard()
{
    i_stream.rdbuf(nullptr);
    i_buffer.detach();
    if (i_fd >= 0) {
        close_keeping_errno(i_fd);
        i_fd = -1;
    }
    if (!i_inPlace && !i_writePath.empty())
        ::unlink(i_writePath.c_str());
    i_writePath.clear();
    i_finished = false;
}

replacing_file& replacing_files::add(const std::string& p_target)
{
    i_files.push_back(std::make_unique<replacing_file>(p_target));
    return *i_files.back();
}

bool replacing_files::commit()
{
    i_failedTarget.clear();
    i_failedSystemError = 0;
    const auto fail = [this](const replacing_file& p_file) {
        i_failedTarget = p_file.target();
        i_failedSystemError = p_file.system_error();
        for (const std::unique_ptr<replacing_file>& file : i_files)
            if (!file->i_committed)
                file->discard();
        return false;
    };
    for (const std::unique_ptr<replacing_file>& file : i_files)
        if (!file->finish())
            return fail(*file);
    for (const std::unique_ptr<replacing_file>& file : i_files)
        if (!file->move_into_place())
            return fail(*file);
    std::set<std::string> synced;
    for (const std::unique_ptr<replacing_file>& file : i_files) {
        const std::string folder = file->folder();
        if (file->i_inPlace || !synced.insert(folder).second)
            continue;
        if (!sync_folder(folder)) {
            file->failed(errno);
            return fail(*file);
        }
    }
    return true;
}

}  // namespace vendrix
