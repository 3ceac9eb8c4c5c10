// The replacing writer itself: the bytes written through its stream, the permissions of what it
// writes, the order of its system calls when several files are saved together, and a folder that
// cannot be synced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "replacing_file.h"
#include "test_support.h"

using vendrix::replacing_file;
using vendrix::replacing_file_calls;
using vendrix::replacing_files;
using vendrix_test::bytes;
using vendrix_test::folder_entries;
using vendrix_test::scratch_dir;

namespace fs = std::filesystem;

namespace {

const bytes EARLIER = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// The calls the writer made, in order, as "fdatasync", "rename NAME" (the target's file name)
// and "fsync" (a folder's sync).
std::vector<std::string> g_calls;
int g_folderSyncErrno = 0;

int record_fdatasync(int p_fd)
{
    g_calls.push_back("fdatasync");
    return ::fdatasync(p_fd);
}

int record_fsync(int p_fd)
{
    g_calls.push_back("fsync");
    if (g_folderSyncErrno != 0) {
        errno = g_folderSyncErrno;
        return -1;
    }
    return ::fsync(p_fd);
}

int record_rename(const char* p_from, const char* p_to)
{
    g_calls.push_back("rename " + fs::path(p_to).filename().string());
    return ::rename(p_from, p_to);
}

replacing_file_calls recording_calls(int p_folderSyncErrno = 0)
{
    g_calls.clear();
    g_folderSyncErrno = p_folderSyncErrno;
    replacing_file_calls calls = vendrix::system_replacing_file_calls();
    calls.i_fdatasync = record_fdatasync;
    calls.i_fsync = record_fsync;
    calls.i_rename = record_rename;
    return calls;
}

bool write_text(replacing_file& p_file, const std::string& p_text)
{
    if (!p_file.open())
        return false;
    p_file.stream() << p_text;
    return true;
}

mode_t mode_of(const std::string& p_path)
{
    struct stat status {};
    return ::stat(p_path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class umask_set {
public:
    explicit umask_set(mode_t p_mask) : i_previous(::umask(p_mask)) {}
    ~umask_set() { ::umask(i_previous); }

private:
    mode_t i_previous;
};

}  // namespace

// Small writes that fill the buffer, and writes larger than it that go straight through, arrive
// in order and complete.
TEST(replacing_file, bytes_arrive_in_order_whatever_the_sizes_of_the_writes)
{
    scratch_dir dir;
    bytes expected;
    replacing_file file(dir.file("out"));
    ASSERT_TRUE(file.open());
    std::uint32_t state = 7;
    for (std::size_t size : {1u, 3u, 70000u, 1u, 65535u, 65536u, 200000u, 2u, 131071u}) {
        std::string chunk(size, '\0');
        for (char& c : chunk) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        if (size == 1)
            file.stream().put(chunk[0]);
        else
            file.stream().write(chunk.data(), static_cast<std::streamsize>(size));
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(vendrix_test::read_file(dir.file("out")), expected);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out"});
}

// A new file has the permissions of any new file; a replaced file keeps its own.
TEST(replacing_file, permissions_of_a_new_file_and_of_a_replaced_one)
{
    struct permission_case {
        mode_t umask;
        mode_t earlier;  // 0: no earlier file
        mode_t expected;
    };
    const permission_case cases[] = {
        {022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {022, 0640, 0640}, {077, 0604, 0604}, {022, 0400, 0400},
    };
    for (const permission_case& test : cases) {
        SCOPED_TRACE("umask " + std::to_string(test.umask) + ", earlier mode " + std::to_string(test.earlier));
        scratch_dir dir;
        const std::string path = dir.file("out");
        if (test.earlier != 0) {
            vendrix_test::write_file(path, EARLIER);
            fs::permissions(path, static_cast<fs::perms>(test.earlier));
        }
        const umask_set mask(test.umask);
        replacing_file file(path);
        ASSERT_TRUE(write_text(file, "new contents"));
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(mode_of(path), test.expected);
        EXPECT_EQ(vendrix_test::read_file(path), bytes({'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
    }
}

// Several files: every one is written and synced before the first is renamed, and one folder
// holding them all is synced once, after the last rename.
TEST(replacing_files, all_are_synced_before_any_is_renamed)
{
    scratch_dir dir;
    const vendrix_test::scoped_save_calls calls(recording_calls());
    replacing_files together;
    ASSERT_TRUE(write_text(together.add(dir.file("image.bmp")), "image"));
    ASSERT_TRUE(write_text(together.add(dir.file("colors.pal")), "palette"));
    ASSERT_TRUE(together.add(dir.file("third")).open());
    EXPECT_FALSE(fs::exists(dir.file("image.bmp")));
    ASSERT_TRUE(together.commit());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"fdatasync", "fdatasync", "fdatasync", "rename image.bmp",
                                                 "rename colors.pal", "rename third", "fsync"}));
    EXPECT_EQ(vendrix_test::read_file(dir.file("image.bmp")), bytes({'i', 'm', 'a', 'g', 'e'}));
    EXPECT_EQ(vendrix_test::read_file(dir.file("colors.pal")), bytes({'p', 'a', 'l', 'e', 't', 't', 'e'}));
    EXPECT_TRUE(vendrix_test::read_file(dir.file("third")).empty());
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"colors.pal", "image.bmp", "third"}));
    EXPECT_EQ(together.failed_target(), "");
}

// One file of the set that cannot be written (here: its folder does not exist, so it cannot even
// be opened) keeps every target as it was: nothing is renamed and no temporary file stays.
TEST(replacing_files, one_failed_file_renames_none)
{
    scratch_dir dir;
    vendrix_test::write_file(dir.file("image.bmp"), EARLIER);
    const vendrix_test::scoped_save_calls calls(recording_calls());
    {
        replacing_files together;
        ASSERT_TRUE(write_text(together.add(dir.file("image.bmp")), "image"));
        EXPECT_FALSE(together.add(dir.file("missing/colors.pal")).open());
        EXPECT_FALSE(together.commit());
        EXPECT_EQ(together.failed_target(), dir.file("missing/colors.pal"));
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"image.bmp"});
    }
    EXPECT_EQ(vendrix_test::read_file(dir.file("image.bmp")), EARLIER);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"image.bmp"});
    for (const std::string& call : g_calls)
        EXPECT_EQ(call.rfind("rename", 0), std::string::npos) << call;
}

// A set dropped without a commit (the caller failed on the way) removes its temporary files.
TEST(replacing_files, a_set_never_committed_leaves_nothing)
{
    scratch_dir dir;
    vendrix_test::write_file(dir.file("image.bmp"), EARLIER);
    {
        replacing_files together;
        ASSERT_TRUE(write_text(together.add(dir.file("image.bmp")), "image"));
        ASSERT_TRUE(write_text(together.add(dir.file("new.pal")), "palette"));
        ASSERT_TRUE(together.add(dir.file("image.bmp")).finish() == false);  // never opened
        EXPECT_EQ(folder_entries(dir.path()).size(), 3u);
    }
    EXPECT_EQ(vendrix_test::read_file(dir.file("image.bmp")), EARLIER);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"image.bmp"});
}

// The folder's sync comes after the rename: when it fails, the save is reported as failed (the
// rename may not survive a crash). A file system that cannot sync folders is no failure.
TEST(replacing_file, folder_that_cannot_be_synced)
{
    const struct {
        int error;
        bool saved;
    } cases[] = {{EIO, false}, {EINVAL, true}, {0, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE("fsync errno " + std::string(std::strerror(test.error)));
        scratch_dir dir;
        const vendrix_test::scoped_save_calls calls(recording_calls(test.error));
        replacing_file file(dir.file("out"));
        ASSERT_TRUE(write_text(file, "new"));
        EXPECT_EQ(file.commit(), test.saved);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"fdatasync", "rename out", "fsync"}));
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out"});
    }
}
