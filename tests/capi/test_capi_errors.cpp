// The C interface's refusals and failures: each an error code with a message, never a crash,
// and a refused call changes nothing.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capi_test.h"
#include "test_support.h"

namespace {

using vendrix_capi_test::copy_results;
using vendrix_capi_test::new_request;
using vendrix_capi_test::request_ptr;

// Names are resolved inside the reduce folder of the test data.
std::string fixture(const std::string& p_name)
{
    return vendrix_test::data_file("reduce/" + p_name);
}

// 64 zero bytes. Only their address matters to the calls that use them here, and each of those
// calls is expected to be refused.
const unsigned char SOME_BYTES[64] = {};

// A request with one source, reduced when p_reduce is set.
request_ptr request_with_four(bool p_reduce)
{
    // A null request is returned as it is, so the caller's ASSERT_NE reports it.
    request_ptr request = new_request();
    if (request == nullptr)
        return request;
    // The messages expected in the tests below describe four.bmp's result as 4 x 2 indices.
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_add_file(request.get(), fixture("four.bmp").c_str()));
    if (p_reduce) {
        EXPECT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
    }
    return request;
}

}  // namespace

// Table-driven: each row names its case for SCOPED_TRACE, says whether to start from a reduced
// request, gives the call, and states the exact code and message. Every case runs on a request of
// its own.
TEST(capi_errors, each_mistake_and_failure_is_a_code_with_a_message)
{
    // Paths in this folder are the missing files and the targets of failed writes. The folder is
    // checked to be empty at the end.
    vendrix_test::scratch_dir scratch;
    // The 64-byte buffer serves the result rows. With the 4 x 2 result, a stride of 5 needs (2 -
    // 1) * 5 + 4 = 9 bytes, so 8 is one byte short. A stride of SIZE_MAX - 2 overflows the size
    // needed, and the call must still report the buffer as too small.
    unsigned char buffer[64];
    struct failure {
        const char* i_what;
        bool i_reduced;  // the request has reduced four.bmp first
        std::function<int(vendrix_request*)> i_call;
        int i_code;
        std::string i_message;
    };
    // Beyond the code, the text is compared exactly, including paths and numbers. Rows that read
    // results before any reduction pass null outputs yet expect the state error, so the state is
    // checked ahead of the pointers.
    const std::vector<failure> failures = {
        // Sources.
        {"no file name", false, [](vendrix_request* r) { return vendrix_request_add_file(r, nullptr); },
         VENDRIX_ERROR_ARGUMENT, "no file name given"},
        {"an empty file name", false, [](vendrix_request* r) { return vendrix_request_add_file(r, ""); },
         VENDRIX_ERROR_ARGUMENT, "no file name given"},
        {"no pixels", false,
         [](vendrix_request* r) { return vendrix_request_add_pixels(r, "p", nullptr, 2, 2, 6, VENDRIX_PIXELS_RGB); },
         VENDRIX_ERROR_ARGUMENT, "no pixels given"},
        {"a width of 0", false,
         [](vendrix_request* r) { return vendrix_request_add_pixels(r, "p", SOME_BYTES, 0, 2, 6, VENDRIX_PIXELS_RGB); },
         VENDRIX_ERROR_ARGUMENT, "p: the width and the height must be greater than zero"},
        {"a height of -1", false,
         [](vendrix_request* r) {
             // A height of -1 and a width of 0 both hit the same rule, and the message names the
             // source.
             return vendrix_request_add_pixels(r, "p", SOME_BYTES, 2, -1, 6, VENDRIX_PIXELS_RGB);
         },
         VENDRIX_ERROR_ARGUMENT, "p: the width and the height must be greater than zero"},
        {"a stride shorter than a row", false,
         [](vendrix_request* r) {
             // No name is given, so the message calls the source "image 1". Two RGBA pixels need 2
             // * 4 = 8 bytes, one more than the stride of 7.
             return vendrix_request_add_pixels(r, nullptr, SOME_BYTES, 2, 2, 7, VENDRIX_PIXELS_RGBA);
         },
         VENDRIX_ERROR_ARGUMENT, "image 1: a row of 2 pixels needs 8 bytes, more than the stride of 7"},
        {"an unknown layout", false,
         [](vendrix_request* r) { return vendrix_request_add_pixels(r, "p", SOME_BYTES, 2, 2, 8, 2); },
         VENDRIX_ERROR_ARGUMENT, "unknown pixel layout (use VENDRIX_PIXELS_RGB or VENDRIX_PIXELS_RGBA)"},
        {"more pixels than an image may have", false,
         [](vendrix_request* r) {
             // The stride of 3 << 16 = 196608 is exactly 65536 * 3, so only the count fails: 65536
             // * 32768 = 2^31, one more than an int can hold.
             return vendrix_request_add_pixels(r, "huge", SOME_BYTES, 1 << 16, 1 << 15, 3 << 16, VENDRIX_PIXELS_RGB);
         },
         VENDRIX_ERROR_ARGUMENT, "huge: 65536 x 32768 pixels are more than an image may have"},
        {"a missing source", false,
         [&](vendrix_request* r) {
             // Only the reduction's code is checked, so the missing file is expected to be
             // reported by vendrix_request_reduce, with the path in front of the core's message.
             vendrix_request_add_file(r, scratch.file("missing.bmp").c_str());
             return vendrix_request_reduce(r);
         },
         VENDRIX_ERROR_FILE,
         scratch.file("missing.bmp") + ": Failed to open the file " + scratch.file("missing.bmp") + "."},
        {"a source of no known format", false,
         [](vendrix_request* r) {
             // README.md is a readable file with no image format.
             vendrix_request_add_file(r, fixture("README.md").c_str());
             return vendrix_request_reduce(r);
         },
         VENDRIX_ERROR_FILE, fixture("README.md") + ": Not a known file type."},
        {"a 1-bit source", false,
         [](vendrix_request* r) {
             // The file opens and is recognized, so the refusal of its depth comes as
             // VENDRIX_ERROR_FAILED with the core's message, not as a file error.
             vendrix_request_add_file(r, fixture("mono.bmp").c_str());
             return vendrix_request_reduce(r);
         },
         VENDRIX_ERROR_FAILED, "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel."},
        {"nothing to reduce", false, [](vendrix_request* r) { return vendrix_request_reduce(r); }, VENDRIX_ERROR_STATE,
         "there is nothing to reduce: add a file or pixels first"},

        // Colors, marks and options.
        {"257 colors", false, [](vendrix_request* r) { return vendrix_request_set_colors(r, SOME_BYTES, 257); },
         VENDRIX_ERROR_ARGUMENT, "257 colors: a palette holds 0 to 256"},
        {"-1 colors", false, [](vendrix_request* r) { return vendrix_request_set_colors(r, SOME_BYTES, -1); },
         VENDRIX_ERROR_ARGUMENT, "-1 colors: a palette holds 0 to 256"},
        {"no colors", false, [](vendrix_request* r) { return vendrix_request_set_colors(r, nullptr, 3); },
         VENDRIX_ERROR_ARGUMENT, "no colors given"},
        {"a missing palette file", false,
         [&](vendrix_request* r) { return vendrix_request_load_palette(r, scratch.file("missing.pal").c_str()); },
         VENDRIX_ERROR_FILE,
         scratch.file("missing.pal") + ": Failed to open the file " + scratch.file("missing.pal") + "."},
        {"entry 256", false, [](vendrix_request* r) { return vendrix_request_set_mark(r, 256, VENDRIX_MARK_FIXED); },
         VENDRIX_ERROR_ARGUMENT, "entry 256 is out of range 0..255"},
        {"entry -1", false, [](vendrix_request* r) { return vendrix_request_set_mark(r, -1, VENDRIX_MARK_FIXED); },
         VENDRIX_ERROR_ARGUMENT, "entry -1 is out of range 0..255"},
        {"an unknown mark", false, [](vendrix_request* r) { return vendrix_request_set_mark(r, 3, 3); },
         VENDRIX_ERROR_ARGUMENT, "unknown mark 3 (use VENDRIX_MARK_OPEN, _FIXED or _UNUSABLE)"},
        {"a range with a letter", false,
         [](vendrix_request* r) { return vendrix_request_set_marks(r, "0-15,x", VENDRIX_MARK_FIXED); },
         VENDRIX_ERROR_ARGUMENT, "fixed: 'x' is not an entry number or a range like 0-15"},
        {"a range past 255", false,
         [](vendrix_request* r) { return vendrix_request_set_marks(r, "250-256", VENDRIX_MARK_UNUSABLE); },
         VENDRIX_ERROR_ARGUMENT, "unusable: entry 256 is out of range 0..255"},
        {"a reversed range", false,
         [](vendrix_request* r) { return vendrix_request_set_marks(r, "9-2", VENDRIX_MARK_OPEN); },
         VENDRIX_ERROR_ARGUMENT, "open: range 9-2 is reversed"},
        {"no ranges", false, [](vendrix_request* r) { return vendrix_request_set_marks(r, "", VENDRIX_MARK_FIXED); },
         VENDRIX_ERROR_ARGUMENT, "fixed: no entries given"},
        {"every entry unusable", false,
         [](vendrix_request* r) { return vendrix_request_set_marks(r, "0-255", VENDRIX_MARK_UNUSABLE); },
         VENDRIX_ERROR_ARGUMENT, "every entry is marked \"Don't Use\": no entry is left for any pixel"},
        {"the last usable entry made unusable", false,
         [](vendrix_request* r) {
             // Marking 1-255 succeeds because entry 0 is still usable. The next call would leave
             // no entry, so that call is refused.
             vendrix_request_set_marks(r, "1-255", VENDRIX_MARK_UNUSABLE);
             return vendrix_request_set_mark(r, 0, VENDRIX_MARK_UNUSABLE);
         },
         VENDRIX_ERROR_ARGUMENT, "every entry is marked \"Don't Use\": no entry is left for any pixel"},
        {"only the transparent entry usable", false,
         [](vendrix_request* r) {
             // The source is added so that the reduction itself runs.
             vendrix_request_add_file(r, fixture("four.bmp").c_str());
             vendrix_request_set_marks(r, "0-254", VENDRIX_MARK_UNUSABLE);
             // With 0-254 unusable, entry 255 is the only usable one. Making it transparent is
             // accepted, and the refusal comes from the reduction, with an argument code.
             vendrix_request_set_transparent(r, 255);
             return vendrix_request_reduce(r);
         },
         VENDRIX_ERROR_ARGUMENT,
         "every entry but the transparent entry 255 is marked \"Don't Use\": no entry is left for the other pixels"},
        {"transparent entry 256", false, [](vendrix_request* r) { return vendrix_request_set_transparent(r, 256); },
         VENDRIX_ERROR_ARGUMENT, "transparent entry 256 is out of range 0..255 (or -1 for none)"},
        {"transparent entry -2", false, [](vendrix_request* r) { return vendrix_request_set_transparent(r, -2); },
         VENDRIX_ERROR_ARGUMENT, "transparent entry -2 is out of range 0..255 (or -1 for none)"},
        {"PNG compression 10", false, [](vendrix_request* r) { return vendrix_request_set_png_compression(r, 10); },
         VENDRIX_ERROR_ARGUMENT, "PNG compression level 10 is out of range 0..9"},
        {"PNG compression -1", false, [](vendrix_request* r) { return vendrix_request_set_png_compression(r, -1); },
         VENDRIX_ERROR_ARGUMENT, "PNG compression level -1 is out of range 0..9"},

        // Results.
        {"a result before any reduction", false,
         [](vendrix_request* r) { return vendrix_request_result_size(r, 0, nullptr, nullptr); }, VENDRIX_ERROR_STATE,
         "there is no result: reduce the request first"},
        {"the palette before any reduction", false,
         [&](vendrix_request* r) { return vendrix_request_result_palette(r, buffer); }, VENDRIX_ERROR_STATE,
         "there is no result: reduce the request first"},
        {"stats before any reduction", false,
         [](vendrix_request* r) { return vendrix_request_stats(r, -1, nullptr, nullptr, nullptr, nullptr); },
         VENDRIX_ERROR_STATE, "there is no result: reduce the request first"},
        {"result 1 of 1", true, [](vendrix_request* r) { return vendrix_request_result_size(r, 1, nullptr, nullptr); },
         VENDRIX_ERROR_ARGUMENT, "result 1 is out of range 0..0"},
        {"result -1", true, [](vendrix_request* r) { return vendrix_request_result_size(r, -1, nullptr, nullptr); },
         VENDRIX_ERROR_ARGUMENT, "result -1 is out of range 0..0"},
        {"stats of result 2", true,
         [](vendrix_request* r) { return vendrix_request_stats(r, 2, nullptr, nullptr, nullptr, nullptr); },
         VENDRIX_ERROR_ARGUMENT, "result 2 is out of range 0..0"},
        {"no count", true, [](vendrix_request* r) { return vendrix_request_result_count(r, nullptr); },
         VENDRIX_ERROR_ARGUMENT, "no place for the count given"},
        {"no place for the indices", true,
         [](vendrix_request* r) { return vendrix_request_result_indices(r, 0, nullptr, 8, 4); }, VENDRIX_ERROR_ARGUMENT,
         "no place for the indices given"},
        {"indices with a stride less than the width", true,
         [&](vendrix_request* r) { return vendrix_request_result_indices(r, 0, buffer, sizeof buffer, 3); },
         VENDRIX_ERROR_ARGUMENT, "the stride of 3 bytes is less than the width of 4"},
        {"a buffer one byte short", true,
         [&](vendrix_request* r) { return vendrix_request_result_indices(r, 0, buffer, 8, 5); }, VENDRIX_ERROR_ARGUMENT,
         "the buffer of 8 bytes is too small for 4 x 2 indices with a stride of 5"},
        {"a stride whose rows overflow", true,
         [&](vendrix_request* r) { return vendrix_request_result_indices(r, 0, buffer, sizeof buffer, SIZE_MAX - 2); },
         VENDRIX_ERROR_ARGUMENT,
         "the buffer of 64 bytes is too small for 4 x 2 indices with a stride of " + std::to_string(SIZE_MAX - 2)},
        {"no place for the palette", true,
         [](vendrix_request* r) { return vendrix_request_result_palette(r, nullptr); }, VENDRIX_ERROR_ARGUMENT,
         "no place for the palette given"},
        {"no place for the transparent entry", true,
         [](vendrix_request* r) { return vendrix_request_result_transparent(r, nullptr); }, VENDRIX_ERROR_ARGUMENT,
         "no place for the entry given"},
        {"a result name that names no format", true,
         [](vendrix_request* r) { return vendrix_request_save_result(r, 0, "out.gif", VENDRIX_IMAGE_BY_NAME); },
         VENDRIX_ERROR_ARGUMENT, "'out.gif' names no image format (use .bmp, .pcx or .png, or give the format)"},
        {"an unknown dithering", false, [](vendrix_request* r) { return vendrix_request_set_dither(r, 3, 100, 8); },
         VENDRIX_ERROR_ARGUMENT, "unknown dithering 3"},
        {"a dithering level over 100", false,
         [](vendrix_request* r) { return vendrix_request_set_dither(r, VENDRIX_DITHER_FS, 101, 8); },
         VENDRIX_ERROR_ARGUMENT, "dithering level 101 is out of range 0..100"},
        {"a dithering matrix of 16", false,
         [](vendrix_request* r) { return vendrix_request_set_dither(r, VENDRIX_DITHER_ORDERED, 50, 16); },
         VENDRIX_ERROR_ARGUMENT, "dithering matrix size 16 is not 2, 4 or 8"},
        {"an unknown color space", false, [](vendrix_request* r) { return vendrix_request_set_color_space(r, 2); },
         VENDRIX_ERROR_ARGUMENT, "unknown color space 2"},
        {"an unknown image format", true,
         [&](vendrix_request* r) { return vendrix_request_save_result(r, 0, scratch.file("out.bmp").c_str(), 4); },
         VENDRIX_ERROR_ARGUMENT, "unknown image format 4"},
        {"a result into a missing folder", true,
         [&](vendrix_request* r) {
             // By name, .png selects PNG. The folder "no" does not exist, so the write fails with
             // a file error naming the path.
             return vendrix_request_save_result(r, 0, scratch.file("no/out.png").c_str(), VENDRIX_IMAGE_BY_NAME);
         },
         VENDRIX_ERROR_FILE,
         scratch.file("no/out.png") + ": Failed to write to the file " + scratch.file("no/out.png") + "."},
        {"an unknown palette format", true,
         [&](vendrix_request* r) { return vendrix_request_save_palette(r, scratch.file("out.pal").c_str(), 10); },
         VENDRIX_ERROR_ARGUMENT, "unknown palette format 10"},
        {"a palette into a missing folder", true,
         [&](vendrix_request* r) {
             // The JASC format is given explicitly, so the failure comes from the write. The
             // message text differs from the image case and is compared exactly.
             return vendrix_request_save_palette(r, scratch.file("no/out.pal").c_str(), VENDRIX_PALETTE_JASC);
         },
         VENDRIX_ERROR_FILE,
         scratch.file("no/out.pal") + ": Failed to write to file " + scratch.file("no/out.pal") + "."},
    };
    // A fresh request for each row keeps one case's state out of the next.
    for (const failure& expected : failures) {
        SCOPED_TRACE(expected.i_what);
        // Rows marked reduced start from four.bmp already reduced, which is the only way to reach
        // the checks on result indices, buffers and saving.
        request_ptr request = expected.i_reduced ? request_with_four(true) : new_request();
        ASSERT_NE(request, nullptr);
        // The error message is a C string, and EXPECT_EQ compares it with the std::string by
        // content.
        EXPECT_EQ(expected.i_call(request.get()), expected.i_code);
        EXPECT_EQ(vendrix_request_error_message(request.get()), expected.i_message);
        // The next call that succeeds clears the message.
        EXPECT_EQ(vendrix_request_set_refine(request.get(), 0), VENDRIX_OK);
        EXPECT_STREQ(vendrix_request_error_message(request.get()), "");
    }
    // None of the failed calls may leave a file or create the missing folders in the scratch
    // folder.
    EXPECT_EQ(vendrix_test::folder_entries(scratch.path()), std::vector<std::string>{});
}

// The results of a plain reduction of four.bmp are the reference. The second request gets the same
// file plus a series of refused calls, and its results must equal the reference, so none of those
// calls left a trace in marks, sources, colors or the transparent entry.
TEST(capi_errors, a_refused_call_changes_nothing)
{
    request_ptr plain = request_with_four(true);
    ASSERT_NE(plain, nullptr);
    const std::vector<vendrix_capi_test::result_copy> expected = copy_results(plain.get());

    request_ptr request = new_request();
    ASSERT_NE(request, nullptr);
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_add_file(request.get(), fixture("four.bmp").c_str()));
    // Marking all 256 entries unusable is refused as a whole.
    EXPECT_EQ(vendrix_request_set_marks(request.get(), "0-255", VENDRIX_MARK_UNUSABLE), VENDRIX_ERROR_ARGUMENT);
    // The valid part 0-3 comes before the bad "x", yet no entry may become fixed, or the results
    // would differ from the reference.
    EXPECT_EQ(vendrix_request_set_marks(request.get(), "0-3,x", VENDRIX_MARK_FIXED), VENDRIX_ERROR_ARGUMENT);
    // A stride of 5 is shorter than 2 RGB pixels, which need 6 bytes, so no second source is
    // added.
    EXPECT_EQ(vendrix_request_add_pixels(request.get(), "p", SOME_BYTES, 2, 2, 5, VENDRIX_PIXELS_RGB),
              VENDRIX_ERROR_ARGUMENT);
    // 300 colors exceed the 256 a palette holds.
    EXPECT_EQ(vendrix_request_set_colors(request.get(), SOME_BYTES, 300), VENDRIX_ERROR_ARGUMENT);
    // A file with no palette format gives a file error and keeps the palette as it was.
    EXPECT_EQ(vendrix_request_load_palette(request.get(), fixture("README.md").c_str()), VENDRIX_ERROR_FILE);
    EXPECT_EQ(vendrix_request_set_transparent(request.get(), 256), VENDRIX_ERROR_ARGUMENT);
    // ASSERT, because comparing the results only makes sense after a successful reduction.
    ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
    EXPECT_TRUE(copy_results(request.get()) == expected);

    // A failed save keeps the results.
    EXPECT_EQ(vendrix_request_save_result(request.get(), 0, "/nonexistent/folder/out.bmp", VENDRIX_IMAGE_BY_NAME),
              VENDRIX_ERROR_FILE);
    // The failed save must leave every result unchanged.
    EXPECT_TRUE(copy_results(request.get()) == expected);
}

// Each function gets a null request but otherwise valid arguments, so the null request is the only
// reason to refuse. Freeing a null request must simply return, and the message of a null request
// is an empty string.
TEST(capi_errors, a_null_request_is_refused_by_every_function)
{
    unsigned char rgb[768] = {};
    int number = 0;
    double value = 0;
    EXPECT_EQ(vendrix_request_new(nullptr), VENDRIX_ERROR_ARGUMENT);
    vendrix_request_free(nullptr);
    EXPECT_STREQ(vendrix_request_error_message(nullptr), "");
    const std::vector<std::function<int()>> calls = {
        [] { return vendrix_request_add_file(nullptr, "a.bmp"); },
        [&] { return vendrix_request_add_pixels(nullptr, "p", rgb, 1, 1, 3, VENDRIX_PIXELS_RGB); },
        [&] { return vendrix_request_set_colors(nullptr, rgb, 256); },
        [] { return vendrix_request_load_palette(nullptr, "a.pal"); },
        [] { return vendrix_request_set_mark(nullptr, 0, VENDRIX_MARK_FIXED); },
        [] { return vendrix_request_set_marks(nullptr, "0", VENDRIX_MARK_FIXED); },
        [] { return vendrix_request_set_transparent(nullptr, 0); },
        [] { return vendrix_request_set_refine(nullptr, 1); },
        [] { return vendrix_request_set_dither(nullptr, VENDRIX_DITHER_FS, 100, 8); },
        [] { return vendrix_request_set_color_space(nullptr, VENDRIX_COLOR_SPACE_OKLAB); },
        [] { return vendrix_request_set_progress(nullptr, nullptr, nullptr); },
        [] { return vendrix_request_set_png_compression(nullptr, 6); },
        [] { return vendrix_request_reduce(nullptr); },
        [&] { return vendrix_request_result_count(nullptr, &number); },
        [&] { return vendrix_request_result_size(nullptr, 0, &number, &number); },
        [&] { return vendrix_request_result_indices(nullptr, 0, rgb, sizeof rgb, 1); },
        [&] { return vendrix_request_result_palette(nullptr, rgb); },
        [&] { return vendrix_request_result_transparent(nullptr, &number); },
        [] { return vendrix_request_save_result(nullptr, 0, "a.bmp", VENDRIX_IMAGE_BY_NAME); },
        [] { return vendrix_request_save_palette(nullptr, "a.pal", VENDRIX_PALETTE_BY_NAME); },
        [&] { return vendrix_request_stats(nullptr, 0, &value, &value, &value, &number); },
    };
    // Streaming k in the failure message points at the entry that did not return
    // VENDRIX_ERROR_ARGUMENT.
    for (std::size_t k = 0; k < calls.size(); ++k)
        EXPECT_EQ(calls[k](), VENDRIX_ERROR_ARGUMENT) << k;
}
