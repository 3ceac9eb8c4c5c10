// Saving never reports a failed write as success, never damages the file it was to replace and
// leaves no temporary file behind: images (BMP, PCX) and palettes (all five formats) written to
// a device that refuses every byte, into a read-only folder, with a file-size limit that cuts the
// write short, and with a sync or rename that fails. Whatever already has the temporary name (a
// file or a symbolic link someone placed there) is left alone.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bitmap.h"
#include "palettesaver.h"
#include "test_support.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::palette;
using vendrix::palettesaver;
using vendrix_test::bytes;
using vendrix_test::folder_entries;
using vendrix_test::scratch_dir;

namespace fs = std::filesystem;

namespace {

// Enough image and palette data that every file written is well over 100 bytes.
bitmap sample_image()
{
    bitmap b;
    b.create(16, 16, 8);
    for (int i = 0; i < 256; ++i) {
        b.rgbquad_palette()[i] =
            color(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7).to_rgbquad();
        b.pixel_bytes()[i] = static_cast<std::uint8_t>(i * 37);
    }
    return b;
}

palette sample_palette()
{
    palette p;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        p.i_colors[i] = color(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3), 200);
    return p;
}

// The simple message of the failure, or nothing when the save reported success.
using save_result = std::optional<std::string>;

struct writer {
    const char* name;
    std::function<save_result(const std::string&)> save;
    // The message a failed write or open gives for p_path.
    std::function<std::string(const std::string&)> failure;
};

std::string bitmap_failure(const std::string& p_path)
{
    return "Failed to write to the file " + p_path + ".";
}

std::string palette_failure(const std::string& p_path)
{
    return "Failed to write to file " + p_path + ".";
}

save_result save_image(const std::string& p_path, bitmap::FileType p_type)
{
    try {
        sample_image().save(p_path, p_type);
    } catch (const bitmap::error& e) {
        return e.i_simpleMessage;
    }
    return std::nullopt;
}

save_result save_palette(const std::string& p_path, palettesaver::FileType p_type)
{
    try {
        palettesaver().save_as(sample_palette(), p_path, p_type);
    } catch (const palettesaver::error& e) {
        return e.i_simpleMessage;
    }
    return std::nullopt;
}

const std::vector<writer>& writers()
{
    static const std::vector<writer> all = {
        {"image BMP", [](const std::string& p) { return save_image(p, bitmap::bmp_file); }, bitmap_failure},
        {"image PCX", [](const std::string& p) { return save_image(p, bitmap::pcx_file); }, bitmap_failure},
        {"image PNG", [](const std::string& p) { return save_image(p, bitmap::png_file); }, bitmap_failure},
        {"palette JASC-PAL", [](const std::string& p) { return save_palette(p, palettesaver::jasc_pal_file); },
         palette_failure},
        {"palette RIFF PAL", [](const std::string& p) { return save_palette(p, palettesaver::microsoft_pal_file); },
         palette_failure},
        {"palette ACT", [](const std::string& p) { return save_palette(p, palettesaver::adobe_color_table_file); },
         palette_failure},
        // The palette pictures pass the bitmap writer's message on.
        {"palette BMP", [](const std::string& p) { return save_palette(p, palettesaver::bmp_file); }, bitmap_failure},
        {"palette PCX", [](const std::string& p) { return save_palette(p, palettesaver::pcx_file); }, bitmap_failure},
        {"palette PNG", [](const std::string& p) { return save_palette(p, palettesaver::png_file); }, bitmap_failure},
        {"palette GIMP", [](const std::string& p) { return save_palette(p, palettesaver::gimp_palette_file); },
         palette_failure},
        {"palette hex", [](const std::string& p) { return save_palette(p, palettesaver::hex_file); }, palette_failure},
        {"palette Paint.NET", [](const std::string& p) { return save_palette(p, palettesaver::paint_net_file); },
         palette_failure},
    };
    return all;
}

// Exit codes of a save run in a child process.
enum child_outcome { reported_failure = 0, reported_success = 1, wrong_message = 2, setup_failed = 3, crashed = 4 };

// Runs p_writer's save of p_path in a forked child after p_setup (which returns false when it
// cannot prepare the child), and says how the save ended.
child_outcome save_in_child(const writer& p_writer, const std::string& p_path, const std::function<bool()>& p_setup)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!p_setup())
            _exit(setup_failed);
        const save_result result = p_writer.save(p_path);
        _exit(!result ? reported_success : *result == p_writer.failure(p_path) ? reported_failure : wrong_message);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return crashed;
    return static_cast<child_outcome>(WEXITSTATUS(status));
}

// Files may not grow beyond 100 bytes: every write above fails part-way with EFBIG.
bool limit_file_size()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {100, 100};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Root ignores folder permissions, so a child that is root gives them up for an ordinary user.
bool become_unprivileged()
{
    if (geteuid() != 0)
        return true;
    const gid_t nobodyGroup = 65534;
    const uid_t nobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(nobodyGroup) == 0 && setuid(nobody) == 0 && geteuid() == nobody;
}

const bytes EARLIER = {'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's', 0, 255, 13, 10};

}  // namespace

TEST(datasafety, device_that_refuses_every_byte_is_a_failure)
{
    if (!fs::is_character_file("/dev/full"))
        GTEST_SKIP() << "/dev/full is not available";
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const save_result result = w.save("/dev/full");
        ASSERT_TRUE(result.has_value()) << "a write to /dev/full reported success";
        EXPECT_EQ(*result, w.failure("/dev/full"));
        // The device is written in place, never replaced by a file.
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST(datasafety, cut_short_write_keeps_the_earlier_file_and_leaves_no_temporary_file)
{
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        scratch_dir dir;
        const std::string path = dir.file("earlier.out");
        vendrix_test::write_file(path, EARLIER);
        EXPECT_EQ(save_in_child(w, path, limit_file_size), reported_failure);
        EXPECT_EQ(vendrix_test::read_file(path), EARLIER);
        EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"earlier.out"});
    }
}

TEST(datasafety, cut_short_write_through_a_symbolic_link_keeps_the_link_and_its_file)
{
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        scratch_dir dir;
        const std::string target = dir.file("target.out");
        const std::string link = dir.file("link.out");
        vendrix_test::write_file(target, EARLIER);
        fs::create_symlink("target.out", link);
        EXPECT_EQ(save_in_child(w, link, limit_file_size), reported_failure);
        EXPECT_EQ(vendrix_test::read_file(target), EARLIER);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(fs::read_symlink(link), fs::path("target.out"));
        EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"link.out", "target.out"}));
    }
}

TEST(datasafety, read_only_folder_is_a_failure_and_keeps_its_files)
{
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        scratch_dir dir;
        const fs::path folder = dir.path() / "read-only";
        fs::create_directory(folder);
        const std::string existing = (folder / "earlier.out").string();
        const std::string fresh = (folder / "fresh.out").string();
        vendrix_test::write_file(existing, EARLIER);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        bool skipped = false;
        for (const std::string& path : {existing, fresh}) {
            const child_outcome outcome = save_in_child(w, path, become_unprivileged);
            skipped = skipped || outcome == setup_failed;
            if (!skipped) {
                EXPECT_EQ(outcome, reported_failure) << path;
            }
        }
        EXPECT_EQ(vendrix_test::read_file(existing), EARLIER);
        EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"earlier.out"});
        // Writable again, so the scratch folder can be removed by any user.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        if (skipped)
            GTEST_SKIP() << "cannot give up root in a child process, so the folder cannot be made read-only";
    }
}

namespace {

// Temporary names handed out in order by the seam, the last one again once they run out. Before
// a name is handed out, g_placeAtName may put something there: what someone else could do between
// the moment the name is chosen and the moment the file is created.
std::vector<std::string> g_suffixes;
std::size_t g_suffixesAsked = 0;
std::function<void(std::size_t, const std::string&)> g_placeAtName;

std::string next_fixed_suffix()
{
    const std::string& suffix = g_suffixes[std::min(g_suffixesAsked, g_suffixes.size() - 1)];
    if (g_placeAtName)
        g_placeAtName(g_suffixesAsked, suffix);
    ++g_suffixesAsked;
    return suffix;
}

vendrix::replacing_file_calls fixed_names(const std::vector<std::string>& p_suffixes,
                                          std::function<void(std::size_t, const std::string&)> p_placeAtName = {})
{
    g_suffixes = p_suffixes;
    g_suffixesAsked = 0;
    g_placeAtName = std::move(p_placeAtName);
    vendrix::replacing_file_calls calls = vendrix::system_replacing_file_calls();
    calls.i_temporarySuffix = next_fixed_suffix;
    return calls;
}

int fail_with_io_error(int)
{
    errno = EIO;
    return -1;
}

int fail_rename_with_io_error(const char*, const char*)
{
    errno = EIO;
    return -1;
}

}  // namespace

// Someone who can write to the folder puts a file, a link to a file of theirs and a link to a name
// that does not exist yet at the names the save tries, just after each name is chosen: the save
// writes through none of them and uses the first free name instead.
TEST(datasafety, file_or_link_at_the_temporary_name_is_neither_followed_nor_truncated)
{
    const bytes SQUATTER = {'s', 'q', 'u', 'a', 't', 't', 'e', 'r'};
    const bytes VICTIM = {'v', 'i', 'c', 't', 'i', 'm'};
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        scratch_dir dir;
        const std::string path = dir.file("out.file");
        vendrix_test::write_file(path, EARLIER);
        vendrix_test::write_file(dir.file("victim"), VICTIM);
        const auto placeAtName = [&](std::size_t p_attempt, const std::string& p_suffix) {
            const std::string name = path + p_suffix;
            if (p_attempt == 0)
                vendrix_test::write_file(name, SQUATTER);
            else if (p_attempt == 1)
                fs::create_symlink("victim", name);
            else if (p_attempt == 2)
                fs::create_symlink("planted", name);
        };
        const vendrix_test::scoped_save_calls calls(
            fixed_names({".tmp-file", ".tmp-link", ".tmp-dangling", ".tmp-free"}, placeAtName));

        EXPECT_EQ(w.save(path), std::nullopt);
        EXPECT_EQ(g_suffixesAsked, 4u);
        const bytes written = vendrix_test::read_file(path);
        EXPECT_GT(written.size(), 100u);
        EXPECT_NE(written, EARLIER);
        EXPECT_EQ(vendrix_test::read_file(dir.file("out.file.tmp-file")), SQUATTER);
        EXPECT_EQ(vendrix_test::read_file(dir.file("victim")), VICTIM);
        EXPECT_EQ(fs::read_symlink(dir.file("out.file.tmp-link")), fs::path("victim"));
        EXPECT_EQ(fs::read_symlink(dir.file("out.file.tmp-dangling")), fs::path("planted"));
        EXPECT_EQ(folder_entries(dir.path()),
                  (std::vector<std::string>{"out.file", "out.file.tmp-dangling", "out.file.tmp-file",
                                            "out.file.tmp-link", "victim"}));
    }
}

TEST(datasafety, every_temporary_name_taken_is_a_failure_after_a_bounded_search)
{
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        scratch_dir dir;
        const std::string path = dir.file("earlier.out");
        vendrix_test::write_file(path, EARLIER);
        fs::create_symlink("earlier.out", dir.file("earlier.out.tmp-taken"));
        const vendrix_test::scoped_save_calls calls(fixed_names({".tmp-taken"}));

        EXPECT_EQ(w.save(path), w.failure(path));
        EXPECT_EQ(g_suffixesAsked, static_cast<std::size_t>(vendrix::replacing_file::NAME_ATTEMPTS));
        EXPECT_EQ(vendrix_test::read_file(path), EARLIER);
        EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"earlier.out", "earlier.out.tmp-taken"}));
    }
}

// A file that cannot be synced to the disk, or renamed into place, is a failed save: the earlier
// file stays and the temporary file is removed; a new name is not created.
TEST(datasafety, failed_sync_or_rename_keeps_the_earlier_file_and_leaves_no_temporary_file)
{
    struct failing_call {
        const char* name;
        vendrix::replacing_file_calls calls;
    };
    vendrix::replacing_file_calls syncFails = vendrix::system_replacing_file_calls();
    syncFails.i_fdatasync = fail_with_io_error;
    vendrix::replacing_file_calls renameFails = vendrix::system_replacing_file_calls();
    renameFails.i_rename = fail_rename_with_io_error;
    const failing_call failures[] = {{"fdatasync", syncFails}, {"rename", renameFails}};

    for (const failing_call& failure : failures) {
        for (const writer& w : writers()) {
            SCOPED_TRACE(std::string(failure.name) + " fails, " + w.name);
            scratch_dir dir;
            const std::string existing = dir.file("earlier.out");
            const std::string fresh = dir.file("fresh.out");
            vendrix_test::write_file(existing, EARLIER);
            const vendrix_test::scoped_save_calls calls(failure.calls);

            EXPECT_EQ(w.save(existing), w.failure(existing));
            EXPECT_EQ(w.save(fresh), w.failure(fresh));
            EXPECT_EQ(vendrix_test::read_file(existing), EARLIER);
            EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"earlier.out"});
        }
    }
}

// A failed image save keeps the reason the system gave beside its messages, whichever call
// failed; the messages themselves stay as they are.
TEST(datasafety, failed_image_save_keeps_the_systems_reason)
{
    scratch_dir dir;
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink("earlier.out", dir.file("taken.out.tmp-taken"));
    vendrix::replacing_file_calls syncFails = vendrix::system_replacing_file_calls();
    syncFails.i_fdatasync = fail_with_io_error;
    vendrix::replacing_file_calls renameFails = vendrix::system_replacing_file_calls();
    renameFails.i_rename = fail_rename_with_io_error;
    const struct {
        const char* name;
        std::string path;
        vendrix::replacing_file_calls calls;
        int reason;
    } cases[] = {
        {"no such folder", dir.file("missing/out.png"), vendrix::system_replacing_file_calls(), ENOENT},
        {"a folder", dir.file("folder"), vendrix::system_replacing_file_calls(), EISDIR},
        {"full device", "/dev/full", vendrix::system_replacing_file_calls(), ENOSPC},
        {"fdatasync", dir.file("synced.out"), syncFails, EIO},
        {"rename", dir.file("renamed.out"), renameFails, EIO},
        {"every name taken", dir.file("taken.out"), fixed_names({".tmp-taken"}), EEXIST},
    };
    for (const auto& failing : cases) {
        if (failing.path == "/dev/full" && !fs::is_character_file("/dev/full"))
            continue;
        for (const bitmap::FileType type : {bitmap::bmp_file, bitmap::pcx_file, bitmap::png_file}) {
            SCOPED_TRACE(std::string(failing.name) + ", type " + std::to_string(type));
            const vendrix_test::scoped_save_calls calls(failing.calls);
            g_suffixesAsked = 0;
            try {
                sample_image().save(failing.path, type);
                ADD_FAILURE() << "the save reported success";
            } catch (const bitmap::error& e) {
                EXPECT_EQ(e.i_simpleMessage, bitmap_failure(failing.path));
                EXPECT_EQ(e.i_systemError, failing.reason) << std::strerror(e.i_systemError);
            }
        }
    }
    // A save that works has no reason to give, and a failure that is not the system's neither.
    bitmap unsaved;
    try {
        unsaved.save(dir.file("none.bmp"), bitmap::bmp_file);
        ADD_FAILURE() << "a bitmap that is not created was saved";
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_systemError, 0);
    }
}
