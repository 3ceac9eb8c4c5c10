// vendrix-reduce and a source that another program truncates, overwrites or shortens with
// truncate(1) while a run reads it, at several moments of the run: the other program never waits
// or fails, the run never ends by a signal, and the result is that of one whole version of the
// file, or an error that names the file with nothing written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bitmap.h"
#include "cli_process.h"
#include "test_support.h"

extern char** environ;

namespace {

using vendrix_test::bytes;

// A 24-bit picture of many colors, so that a run takes a while; p_seed makes another picture.
bytes many_colored_bmp(const std::string& p_path, int p_seed)
{
    constexpr int SIZE = 2048;
    vendrix::bitmap image;
    image.create(SIZE, SIZE, 24);
    for (int y = 0; y < SIZE; ++y) {
        std::uint8_t* row =
            image.pixel_bytes() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride());
        for (int x = 0; x < SIZE; ++x) {
            const unsigned noise = static_cast<unsigned>((x * 7919 + y * 104729 + p_seed * 31337) * 2654435761u) >> 27;
            row[3 * x] = static_cast<std::uint8_t>(x / 8 + noise);
            row[3 * x + 1] = static_cast<std::uint8_t>(y / 8 + p_seed * 40);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 16 + noise);
        }
    }
    image.save(p_path, vendrix::bitmap::bmp_file);
    return vendrix_test::read_file(p_path);
}

// truncate(1) from coreutils, which opens the file without waiting: its exit status.
int run_truncate_tool(const std::string& p_path, std::size_t p_size)
{
    std::vector<std::string> words = {"truncate", "-s", std::to_string(p_size), p_path};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "truncate", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return vendrix_cli_test::wait_for(pid);
}

enum class change { truncate_by_writer, overwrite, truncate_tool };

// Changes the file as another program would; false when that program would have had to wait or
// failed. A writer opens without waiting (O_NONBLOCK), so a file held from writers refuses it.
bool change_file(change p_change, const std::string& p_path, const bytes& p_other, std::size_t p_shortSize)
{
    if (p_change == change::truncate_tool)
        return run_truncate_tool(p_path, p_shortSize) == 0;
    const int descriptor = ::open(p_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool done;
    if (p_change == change::truncate_by_writer)
        done = ftruncate(descriptor, static_cast<off_t>(p_shortSize)) == 0;
    else
        done = pwrite(descriptor, p_other.data(), p_other.size(), 0) == static_cast<ssize_t>(p_other.size());
    ::close(descriptor);
    return done;
}

}  // namespace

TEST(vendrix_reduce_changing_source, a_source_changed_during_the_run_gives_one_version_or_an_error)
{
    vendrix_test::scratch_dir scratch;
    const std::string source = scratch.file("source.bmp");
    const std::string output = scratch.file("out.bmp");
    const std::vector<std::string> options = {"-q", "--refine", "--stats"};
    auto reduce = [&](const std::string& p_source, const std::string& p_output) {
        std::vector<std::string> arguments = options;
        arguments.push_back(p_source);
        arguments.push_back(p_output);
        return vendrix_cli_test::run(arguments);
    };

    // The result of each whole version the file can have: the picture, another picture, and the
    // picture cut to half its length.
    const bytes first = many_colored_bmp(scratch.file("first.bmp"), 1);
    const bytes second = many_colored_bmp(scratch.file("second.bmp"), 2);
    const std::size_t shortSize = first.size() / 2;
    vendrix_test::write_file(scratch.file("short.bmp"), bytes(first.begin(), first.begin() + shortSize));
    std::vector<bytes> versionResults;
    for (const char* version : {"first.bmp", "second.bmp", "short.bmp"}) {
        const std::string result = scratch.file(std::string("result-") + version);
        ASSERT_EQ(reduce(scratch.file(version), result).exitCode, 0);
        versionResults.push_back(vendrix_test::read_file(result));
        std::filesystem::remove(result);
    }

    for (const change kind : {change::truncate_by_writer, change::overwrite, change::truncate_tool}) {
        for (const int delayMicroseconds : {0, 1000, 5000, 20000, 80000, 300000}) {
            SCOPED_TRACE("change " + std::to_string(static_cast<int>(kind)) + " after " +
                         std::to_string(delayMicroseconds) + " us");
            vendrix_test::write_file(source, first);
            std::filesystem::remove(output);
            int outPipe[2], errPipe[2];
            ASSERT_EQ(pipe(outPipe), 0);
            ASSERT_EQ(pipe(errPipe), 0);
            std::vector<std::string> arguments = options;
            arguments.push_back(source);
            arguments.push_back(output);
            const pid_t pid = vendrix_cli_test::spawn(arguments, outPipe[1], errPipe[1], false);
            ASSERT_GT(pid, 0);
            close(outPipe[1]);
            close(errPipe[1]);
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
            EXPECT_TRUE(change_file(kind, source, second, shortSize)) << "the other program had to wait or failed";
            vendrix_cli_test::drain(outPipe[0]);
            const std::string err = vendrix_cli_test::drain(errPipe[0]);
            close(outPipe[0]);
            close(errPipe[0]);
            const int exitCode = vendrix_cli_test::wait_for(pid);

            if (exitCode == 1) {
                EXPECT_EQ(err, "vendrix-reduce: " + source + ": The file " + source + " changed while it was read.\n");
                EXPECT_FALSE(std::filesystem::exists(output));
                continue;
            }
            ASSERT_EQ(exitCode, 0) << err << " (1000 and more: ended by a signal)";
            const bytes result = vendrix_test::read_file(output);
            const bool wholeVersion =
                result == versionResults[0] || result == versionResults[1] || result == versionResults[2];
            EXPECT_TRUE(wholeVersion) << "the result mixes versions of the source";
        }
    }
}
