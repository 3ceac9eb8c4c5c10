#pragma once
// Writes files so that a failed or interrupted save never damages an earlier file of the same name.
//
// The bytes go to a temporary file created exclusively (never an existing file or link) beside the
// target, with the permissions the target will have. It is synced to the disk and closed, then
// renamed over the target, and the folder is synced so the rename itself survives a crash.
// Devices and pipes cannot be replaced by renaming: they are written directly.
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace vendrix {

// The system calls a save makes that can fail late, and the choice of temporary names: tests
// swap these pointers to fail a call on purpose or to fix the names (and restore them after).
struct replacing_file_calls {
    int (*i_fdatasync)(int p_fd);
    int (*i_fsync)(int p_fd);
    int (*i_rename)(const char* p_from, const char* p_to);
    // The suffix added to the target's name for the next temporary file to try.
    std::string (*i_temporarySuffix)();
};

// The calls the system makes, with ".tmp-" and eight random letters or digits as the suffix.
replacing_file_calls system_replacing_file_calls();

extern replacing_file_calls g_replacingFileCalls;

class replacing_file {
public:
    // How many temporary names are tried before giving up when each one already exists.
    static constexpr int NAME_ATTEMPTS = 100;

    explicit replacing_file(const std::string& p_target);
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;
    // Removes the temporary file when the write was not committed.
    ~replacing_file();

    // Creates the temporary file; false when it cannot be created.
    bool open();
    // Where the contents go. A write that fails sets the stream's badbit, and finish() then fails.
    std::ostream& stream() { return i_stream; }
    // Writes out what is buffered, syncs the file to the disk and closes it, without moving it into
    // place; false when anything failed (the temporary file is then removed).
    bool finish();
    // finish(), then renames the file over the target and syncs the folder; false when anything
    // failed. Up to the rename the target is left as it was and the temporary file removed; when
    // only the folder's sync fails, the new file is in place but may not survive a crash.
    bool commit();

    const std::string& target() const { return i_target; }
    // The reason the system gave (an errno value) when open(), finish() or commit() failed in a
    // system call; 0 when none has failed, or when the failure was not the system's (the stream
    // was failed by its writer).
    int system_error() const { return i_systemError != 0 ? i_systemError : i_buffer.system_error(); }

private:
    friend class replacing_files;

    // Writes into a file descriptor through a buffer; a failed write fails the stream.
    class descriptor_buffer : public std::streambuf {
    public:
        void attach(int p_fd);
        // Writes out what is buffered and detaches; false when any write failed.
        bool detach();
        // The errno of the write that failed, 0 when none did.
        int system_error() const { return i_systemError; }

    protected:
        int_type overflow(int_type p_byte) override;
        std::streamsize xsputn(const char* p_bytes, std::streamsize p_count) override;
        int sync() override;

    private:
        bool write_out();
        bool write_all(const char* p_bytes, std::size_t p_count);
        // Asks the system to start writing the file to the disk every WRITE_BACK_EVERY bytes.
        void start_writing_back(std::size_t p_written);

        static constexpr std::size_t WRITE_BACK_EVERY = std::size_t(4) << 20;
        int i_fd = -1;
        std::size_t i_written = 0;
        std::size_t i_writtenBack = 0;
        bool i_failed = false;
        int i_systemError = 0;
        std::vector<char> i_buffer;
    };

    // Keeps p_errno as the reason of the failure, unless an earlier reason is kept; returns false.
    bool failed(int p_errno);

    // Renames the finished file over the target (nothing for a device); false when it failed.
    bool move_into_place();
    // The folder the renamed file is in ("" for a device, which is not renamed).
    std::string folder() const;
    void discard();

    std::string i_target;
    std::string i_writePath;
    int i_fd = -1;
    bool i_inPlace = false;
    bool i_finished = false;
    bool i_committed = false;
    int i_systemError = 0;
    descriptor_buffer i_buffer;
    std::ostream i_stream{nullptr};
};

// Several files saved as one: each is opened and written through its own replacing_file and
// finished (written out and synced); commit() renames them only when every one of them was, so
// a failure before that point leaves every target as it was and removes every temporary file.
class replacing_files {
public:
    replacing_files() = default;
    replacing_files(const replacing_files&) = delete;
    replacing_files& operator=(const replacing_files&) = delete;

    // A new file of the set, still to be opened, written and finished by the caller.
    replacing_file& add(const std::string& p_target);
    // Finishes what is not finished yet, then renames every file over its target and syncs their
    // folders. False when a file failed (failed_target() names it); the files renamed before a
    // failed rename stay in place, which only a failing disk or folder can cause.
    bool commit();
    // The target whose save failed in the last commit(), empty when none did.
    const std::string& failed_target() const { return i_failedTarget; }
    // The reason the system gave for that failure (an errno value), 0 when none.
    int failed_system_error() const { return i_failedSystemError; }

private:
    std::vector<std::unique_ptr<replacing_file>> i_files;
    std::string i_failedTarget;
    int i_failedSystemError = 0;
};

}  // namespace vendrix
