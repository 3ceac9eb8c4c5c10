// Tests of the in-memory bitmap: creation, pixel access, limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "png_builder.h"
#include "recording_monitor.h"
#include "test_support.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix_test::recording_monitor;

namespace {

// Runs create and returns the error it throws, and checks that the failed create left the bitmap
// not created. If create succeeds, it records a failure and returns a default error, so the
// caller's own checks fail too.
bitmap::error create_error(int w, int h, int bits)
{
    bitmap b;
    try {
        b.create(w, h, bits);
    } catch (const bitmap::error& e) {
        EXPECT_FALSE(b.is_created());
        return e;
    }
    ADD_FAILURE() << "create(" << w << ", " << h << ", " << bits << ") did not fail";
    return {};
}

std::uint8_t* memory_row(bitmap& b, int row)
{
    // The offset row times stride counts the padding of every earlier row.
    return b.pixel_bytes() + row * b.stride();
}

}  // namespace

TEST(bitmap, create_writes_the_documented_header)
{
    // A default bitmap has zero size and depth, no pixels and no native bitmap until create.
    bitmap b;
    EXPECT_FALSE(b.is_created());
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_EQ(b.bits_per_pixel(), 0);
    EXPECT_EQ(b.pixel_bytes(), nullptr);
    EXPECT_EQ(b.windows_bitmap(), nullptr);

    // For a 5x3 8-bit image, biSize 40 is the header's own size and biClrUsed is 256, two to the
    // depth.
    b.create(5, 3, 8);
    const vendrix::BITMAPINFOHEADER& h = b.info_header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 3000);
    EXPECT_EQ(h.biYPelsPerMeter, 3000);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_NE(b.windows_bitmap(), nullptr);
    // New pixels start zeroed across the whole stride, padding included.
    for (int i = 0; i < b.stride() * 3; ++i)
        ASSERT_EQ(b.pixel_bytes()[i], 0);
}

TEST(bitmap, row_stride_pads_to_four_bytes)
{
    struct Case {
        int width, bits, stride, clrUsed;
    };
    // Stride is the row's bit count rounded up to a multiple of 32 bits. Width 33 at 1 bit is 33
    // bits, 5 bytes, padded to 8; width 5 at 24 bits is 15 bytes, padded to 16. biClrUsed is two
    // to the depth up to 8 bits and 0 above.
    const Case cases[] = {
        {1, 24, 4, 0}, {5, 24, 16, 0}, {10, 1, 4, 2}, {33, 1, 8, 2},
        {3, 4, 4, 16}, {5, 8, 8, 256}, {3, 16, 8, 0}, {3, 32, 12, 0},
    };
    for (const Case& c : cases) {
        bitmap b;
        b.create(c.width, 2, c.bits);
        EXPECT_EQ(b.stride(), c.stride) << c.width << "x" << c.bits;
        EXPECT_EQ(b.info_header().biClrUsed, static_cast<unsigned>(c.clrUsed));
    }
}

TEST(bitmap, create_rejects_bad_arguments_with_their_texts)
{
    // Width 0 fails with code failed, and the debug text names both dimensions.
    bitmap::error e = create_error(0, 5, 8);
    EXPECT_EQ(e.i_errorCode, bitmap::error::failed);
    EXPECT_EQ(e.i_simpleMessage, "Invalid dimensions.  Both width and height must be greater than zero.");
    EXPECT_EQ(e.i_debugMessage,
              "bitmap::create\n"
              "\tDimensions are invalid.  Both width and height must be greater than zero.\n"
              "\tWidth: 0\n\tHeight: 5\n\tUnable to create this bitmap.\n");

    // A 4x4 size is valid, so only depth 2 triggers the depth texts.
    e = create_error(4, 4, 2);
    EXPECT_EQ(e.i_simpleMessage, "Invalid color depth.  Bits per pixel must be either 1, 4, 8, 16, 24, or 32.");
    EXPECT_EQ(e.i_debugMessage,
              "bitmap::create\n\tBitmap bit count (bits per pixel) is bad.\n"
              "\tExpected either: 1, 4, 8, 16, 24, or 32.\n\tBit Count: 2\n"
              "\tUnable to create this bitmap.\n");

    // Sizes whose pixel arrays overflow 32-bit counts are refused as storage failures.
    for (auto [w, h, bits] : {std::tuple{0x7FFFFFFF, 1, 32}, std::tuple{65536, 65536, 24},
                              std::tuple{INT_MAX, INT_MAX, 1}, std::tuple{40000, 30000, 8}}) {
        // All four sizes get the storage-failure texts, which name no values, unlike the dimension
        // and depth texts.
        e = create_error(w, h, bits);
        EXPECT_EQ(e.i_simpleMessage, "Failed to create the DIB section for the bitmap.");
        EXPECT_EQ(e.i_debugMessage,
                  "bitmap::create\n\tFailed to create the DIB section.\n"
                  "\tUnable to create this bitmap.\n");
    }
}

TEST(bitmap, create_on_created_bitmap_fails_and_keeps_it)
{
    bitmap b;
    b.create(2, 2, 24);
    b.pixel_bytes()[0] = 77;
    try {
        b.create(3, 3, 8);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_errorCode, bitmap::error::already_created);
        EXPECT_EQ(e.i_simpleMessage, "Unable to create this bitmap because it is already created.");
        EXPECT_EQ(e.i_debugMessage,
                  "bitmap::create\n\tThis bitmap is already marked as created.\n"
                  "\tUnable to create this bitmap.\n");
    }
    // The refused second create leaves the first image's size and pixel byte in place.
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(b.pixel_bytes()[0], 77);
}

TEST(bitmap, color_at_decodes_every_depth)
{
    bitmap b24;
    b24.create(2, 2, 24);
    // Image row 0 is the last row in memory.
    std::uint8_t* top = memory_row(b24, 1);
    // A 24-bit pixel is stored as B, G, R, so bytes 30, 20, 10 decode to color(10, 20, 30).
    top[0] = 30;
    top[1] = 20;
    top[2] = 10;
    EXPECT_EQ(b24.color_at(0, 0), color(10, 20, 30));
    // Image row 1 is memory row 0, which is still zero from create.
    EXPECT_EQ(b24.color_at(0, 1), color(0, 0, 0));

    bitmap b32;
    b32.create(1, 1, 32);
    // Bytes 0a 14 1e 28 decode as blue 10, green 20 and red 30.
    std::memcpy(b32.pixel_bytes(), "\x0a\x14\x1e\x28", 4);
    EXPECT_EQ(b32.color_at(0, 0), color(30, 20, 10));

    bitmap b16;
    b16.create(3, 1, 16);
    // The words hold 5 bits per channel with red highest. Each 5-bit value is shifted left by 3:
    // 0x7FFF gives 31 in every channel, which reads as 248.
    const std::uint16_t words[] = {0x7FFF, 0x001F, 0x7C00};
    for (int i = 0; i < 3; ++i) {
        // Each word is stored low byte first.
        b16.pixel_bytes()[2 * i] = static_cast<std::uint8_t>(words[i]);
        b16.pixel_bytes()[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    EXPECT_EQ(b16.color_at(0, 0), color(248, 248, 248));
    EXPECT_EQ(b16.color_at(1, 0), color(0, 0, 248));
    EXPECT_EQ(b16.color_at(2, 0), color(248, 0, 0));

    bitmap b8;
    b8.create(2, 1, 8);
    // An 8-bit pixel is an index into the 256-entry palette. color_at looks it up there, while
    // index_at returns the raw 200.
    b8.rgbquad_palette()[200] = color(1, 2, 3).to_rgbquad();
    b8.pixel_bytes()[1] = 200;
    EXPECT_EQ(b8.color_at(1, 0), color(1, 2, 3));
    EXPECT_EQ(b8.index_at(1, 0), 200);
}

TEST(bitmap, index_at_reads_bits_and_nibbles)
{
    bitmap b4;
    b4.create(3, 1, 4);
    // At 4 bits the high nibble is the left pixel, so 0x3A holds 3 and then 10.
    b4.pixel_bytes()[0] = 0x3A;
    EXPECT_EQ(b4.index_at(0, 0), 3);
    EXPECT_EQ(b4.index_at(1, 0), 10);

    bitmap b1;
    b1.create(10, 1, 1);
    // At 1 bit the most significant bit is the leftmost pixel, so 0x80 in the second byte sets
    // pixel 8 only.
    b1.pixel_bytes()[0] = 0x80;
    b1.pixel_bytes()[1] = 0x80;
    EXPECT_EQ(b1.index_at(0, 0), 1);
    EXPECT_EQ(b1.index_at(1, 0), 0);
    EXPECT_EQ(b1.index_at(8, 0), 1);
    b1.rgbquad_palette()[1] = color(255, 0, 0).to_rgbquad();
    // color_at at 1 bit goes through palette entry 1.
    EXPECT_EQ(b1.color_at(8, 0), color(255, 0, 0));
}

TEST(bitmap, pixel_access_errors)
{
    bitmap none;
    try {
        none.color_at(0, 0);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "Unable to retrieve the color because this bitmap is not created.");
    }
    try {
        none.index_at(0, 0);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "Unable to retrieve the index because this bitmap is not created.");
    }

    bitmap b;
    b.create(4, 3, 8);
    // Each pair lies outside the 4x3 image in its own way: one past an edge, negative, INT_MIN, or
    // INT_MAX on both axes. Both accessors must refuse every one.
    for (auto [x, y] : {std::pair{0, 3}, std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, -1}, std::pair{0, INT_MIN},
                        std::pair{INT_MAX, INT_MAX}}) {
        try {
            b.color_at(x, y);
            FAIL() << x << "," << y;
        } catch (const bitmap::error& e) {
            EXPECT_EQ(e.i_simpleMessage, "Unable to retrieve a color out of bounds.");
        }
        try {
            b.index_at(x, y);
            FAIL() << x << "," << y;
        } catch (const bitmap::error& e) {
            EXPECT_EQ(e.i_simpleMessage, "Unable to retrieve an index out of bounds.");
        }
    }
    try {
        b.color_at(0, 3);
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_debugMessage,
                  "bitmap::color_at\n"
                  "\tThe given pixel location was not in the bounds of this bitmap.\n"
                  "\tBitmap dimentions: 4x3\n\tRequested pixel location: 0, -1\n"
                  "\tUnable to get a color.\n");
    }

    bitmap b24;
    b24.create(2, 2, 24);
    try {
        // index_at gives the unindexed text on a 24-bit image even for far-out coordinates, so the
        // depth is checked before the bounds.
        b24.index_at(99, 99);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "Unable to retrieve an index on an unindexed bitmap.");
        EXPECT_EQ(e.i_debugMessage,
                  "bitmap::index_at\n\tThis bitmap is not an indexed bitmap.\n"
                  "\tBits per pixel: 24\n\tUnable to get in index.\n");
    }
}

TEST(bitmap, copies_are_deep_and_assignment_follows_the_source)
{
    bitmap src;
    src.create(5, 2, 8);
    for (int i = 0; i < 256; ++i)
        src.rgbquad_palette()[i] = color(static_cast<std::uint8_t>(i), 1, 2).to_rgbquad();
    for (int i = 0; i < src.stride() * 2; ++i)
        src.pixel_bytes()[i] = static_cast<std::uint8_t>(i + 1);  // padding included

    // The copy owns new pixel memory with the same bytes and all 1024 palette bytes, 256 entries
    // of 4. Writing to the copy leaves the source alone.
    bitmap copy(src);
    ASSERT_TRUE(copy.is_created());
    EXPECT_NE(copy.pixel_bytes(), src.pixel_bytes());
    EXPECT_EQ(std::memcmp(copy.pixel_bytes(), src.pixel_bytes(), src.stride() * 2), 0);
    EXPECT_EQ(std::memcmp(copy.rgbquad_palette(), src.rgbquad_palette(), 1024), 0);
    copy.pixel_bytes()[0] = 0;
    EXPECT_EQ(src.pixel_bytes()[0], 1);

    bitmap target;
    target.create(1, 1, 24);
    // Assigning over a created bitmap replaces it with the source's size and depth, and
    // self-assignment keeps it intact.
    target = src;
    EXPECT_EQ(target.width(), 5);
    EXPECT_EQ(target.bits_per_pixel(), 8);
    target = target;
    EXPECT_EQ(target.width(), 5);

    const bitmap empty;
    // Assigning an empty bitmap leaves the target not created, whereas copy-constructing from an
    // empty one throws.
    target = empty;
    EXPECT_FALSE(target.is_created());

    try {
        bitmap fromEmpty(empty);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "Unable to create this bitmap because it the source bitmap is not created.");
    }
    try {
        // create_copy refuses a target that is already created, the same rule create follows.
        copy.create_copy(src);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_errorCode, bitmap::error::already_created);
        EXPECT_EQ(e.i_debugMessage,
                  "bitmap::create_copy\n\tThis bitmap is already marked as created.\n"
                  "\tUnable to create this bitmap.\n");
    }
}

TEST(bitmap, destroy_is_idempotent)
{
    bitmap b;
    // destroy is allowed on a never-created bitmap and twice in a row. A destroyed bitmap can be
    // created again at another size and depth.
    b.destroy();
    b.create(1, 1, 1);
    b.destroy();
    b.destroy();
    EXPECT_FALSE(b.is_created());
    EXPECT_EQ(b.pixel_bytes(), nullptr);
    b.create(2, 2, 4);
    EXPECT_TRUE(b.is_created());
}

TEST(bitmap, default_record_and_assignment)
{
    // A default error has code none and empty texts; assignment copies all three fields.
    bitmap::error e;
    EXPECT_EQ(e.i_errorCode, bitmap::error::none);
    EXPECT_TRUE(e.i_simpleMessage.empty());
    EXPECT_TRUE(e.i_debugMessage.empty());
    const bitmap::error other(bitmap::error::open_failed, "a", "b\n");
    e = other;
    EXPECT_EQ(e.i_errorCode, bitmap::error::open_failed);
    EXPECT_EQ(e.i_simpleMessage, "a");
    EXPECT_EQ(e.i_debugMessage, "b\n");
}

TEST(bitmap, swap_exchanges_the_images)
{
    bitmap a;
    a.create(3, 2, 32);
    a.set_has_alpha(true);
    a.set_transparent_index(4);
    a.pixel_bytes()[0] = 9;
    const std::uint8_t* pixels = a.pixel_bytes();
    bitmap b;
    // swap hands over the pixel pointer itself, along with the alpha flag and the transparent
    // index. The empty side ends with has_alpha false and index -1.
    a.swap(b);
    EXPECT_FALSE(a.is_created());
    EXPECT_FALSE(a.has_alpha());
    EXPECT_EQ(a.transparent_index(), -1);
    ASSERT_TRUE(b.is_created());
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.bits_per_pixel(), 32);
    EXPECT_TRUE(b.has_alpha());
    EXPECT_EQ(b.transparent_index(), 4);
    EXPECT_EQ(b.pixel_bytes(), pixels);
    // Swapping a bitmap with itself leaves its pixels in place.
    b.swap(b);
    EXPECT_EQ(b.pixel_bytes(), pixels);
}

namespace {

// An interlaced 8-bit gray PNG whose pixel (x, y) is p_gray(x, y): the rows of each of the seven
// passes that holds pixels, each row after its filter byte.
vendrix_test::png_bytes interlaced_gray(int p_width, int p_height, const std::function<int(int, int)>& p_gray)
{
    // These are the seven Adam7 passes of PNG interlacing. Pass k takes every COLUMN_STEP-th
    // column starting at FIRST_COLUMN, and every ROW_STEP-th row starting at FIRST_ROW.
    static const int FIRST_COLUMN[7] = {0, 4, 0, 2, 0, 1, 0};
    static const int FIRST_ROW[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int COLUMN_STEP[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int ROW_STEP[7] = {8, 8, 8, 4, 4, 2, 2};
    vendrix_test::png_bytes rows;
    for (int pass = 0; pass < 7; ++pass) {
        // A pass that holds no pixel writes no rows at all. For 5x5 the passes give 1, 1, 1, 2, 1,
        // 3 and 2 rows, 11 in all; for 3x3 the second and third passes are skipped, which leaves 6
        // rows.
        if (p_width <= FIRST_COLUMN[pass] || p_height <= FIRST_ROW[pass])
            continue;
        for (int y = FIRST_ROW[pass]; y < p_height; y += ROW_STEP[pass]) {
            // Filter type 0 leaves the row's bytes as they are.
            rows.push_back(0);
            for (int x = FIRST_COLUMN[pass]; x < p_width; x += COLUMN_STEP[pass])
                rows.push_back(static_cast<std::uint8_t>(p_gray(x, y)));
        }
    }
    // Depth 8, color type 0 (gray) and interlace method 1.
    return vendrix_test::png_file(vendrix_test::png_ihdr(p_width, p_height, 8, 0, 1), {}, rows);
}

bitmap sample(int p_width, int p_height, int p_bits)
{
    bitmap image;
    image.create(p_width, p_height, p_bits);
    // Fills every byte, padding included, with i*7 + i/251. The second term shifts the pattern
    // slowly, so it does not repeat every 256 bytes.
    const std::size_t bytes = static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(p_height);
    for (std::size_t i = 0; i < bytes; ++i)
        image.pixel_bytes()[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    // Indexed depths get all two-to-the-depth palette entries, with red i*16.
    for (int i = 0; p_bits <= 8 && i < (1 << p_bits); ++i)
        image.rgbquad_palette()[i] = color(static_cast<std::uint8_t>(i * 16), 3, 5).to_rgbquad();
    return image;
}

}  // namespace

// A load with a monitor reads what a plain load reads and reports every row up to the last;
// the poll that cancels it ends the load with the bitmap not created, in every reader.
TEST(bitmap, a_load_with_a_monitor_reports_its_rows_and_stops_when_cancelled)
{
    vendrix_test::scratch_dir dir;
    sample(37, 23, 24).save(dir.file("a.bmp"), bitmap::bmp_file);
    sample(37, 23, 24).save(dir.file("a.pcx"), bitmap::pcx_file);
    sample(37, 23, 4).save(dir.file("four.pcx"), bitmap::pcx_file);
    sample(37, 23, 24).save(dir.file("a.png"), bitmap::png_file);
    // Large enough for the PNG reader's two threads.
    sample(1024, 600, 24).save(dir.file("long.png"), bitmap::png_file);
    vendrix_test::write_file(dir.file("interlaced.png"),
                             interlaced_gray(5, 5, [](int x, int y) { return x * 40 + y; }));
    vendrix_test::write_file(dir.file("narrow.png"), interlaced_gray(3, 3, [](int x, int y) { return x + 3 * y; }));
    // Larger than one piece of a BMP read, stored top-down, and cut short in its second piece.
    sample(1024, 1500, 24).save(dir.file("long.bmp"), bitmap::bmp_file);
    vendrix_test::bytes longFile = vendrix_test::read_file(dir.file("long.bmp"));
    // Byte 22 is biHeight, 14 file-header bytes plus 8.
    const std::int32_t topDown = -1500;
    std::memcpy(longFile.data() + 22, &topDown, 4);
    // Stride is 1024*3 = 3072, so the cut file keeps the 54-byte header, 1400 whole rows and 100
    // bytes of the next row.
    longFile.resize(54 + 3072 * 1400 + 100);
    vendrix_test::write_file(dir.file("long.bmp"), longFile);

    const struct {
        const char* name;
        int rows;  // what the reader counts
    } cases[] = {
        {"a.bmp", 23},          {"a.pcx", 23},     {"four.pcx", 23},   {"a.png", 23},
        {"interlaced.png", 11}, {"narrow.png", 6}, {"long.bmp", 1500}, {"long.png", 600},
    };
    // interlaced.png counts 11 rows and narrow.png 6: the rows of their interlace passes, not
    // their image rows.
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.file(file.name);
        bitmap plain;
        // plain is the reference. The monitored load must match its size, depth and pixels, and
        // for indexed depths its two-to-the-depth palette entries.
        plain.create_load(path);
        recording_monitor watching;
        bitmap watched;
        watched.create_load(path, &watching);
        ASSERT_TRUE(watched.is_created());
        ASSERT_EQ(watched.width(), plain.width());
        ASSERT_EQ(watched.height(), plain.height());
        ASSERT_EQ(watched.bits_per_pixel(), plain.bits_per_pixel());
        EXPECT_EQ(std::memcmp(watched.pixel_bytes(), plain.pixel_bytes(),
                              static_cast<std::size_t>(plain.stride()) * static_cast<std::size_t>(plain.height())),
                  0);
        if (plain.bits_per_pixel() <= 8) {
            EXPECT_EQ(std::memcmp(watched.rgbquad_palette(), plain.rgbquad_palette(),
                                  sizeof(vendrix::RGBQUAD) << plain.bits_per_pixel()),
                      0);
        }
        // There is exactly one progress call per counted row, numbered 1 to rows, and one poll per
        // row.
        ASSERT_EQ(watching.i_progress.size(), static_cast<std::size_t>(file.rows));
        for (int row = 0; row < file.rows; ++row)
            EXPECT_EQ(watching.i_progress[static_cast<std::size_t>(row)],
                      (recording_monitor::progress{row + 1, file.rows}));
        EXPECT_EQ(watching.i_polls, file.rows);

        // When the third poll cancels, the reader stops right after reporting row 3. The bitmap
        // stays not created, and no exception escapes create_load.
        recording_monitor cancelling(3);
        bitmap stopped;
        stopped.create_load(path, &cancelling);
        EXPECT_FALSE(stopped.is_created());
        EXPECT_EQ(cancelling.i_polls, 3);
        EXPECT_EQ(cancelling.i_progress.back(), (recording_monitor::progress{3, file.rows}));
        // Nothing is left half made: the same bitmap loads afterwards.
        stopped.create_load(path);
        EXPECT_EQ(stopped.height(), plain.height());
    }
    bitmap gray;
    gray.create_load(dir.file("interlaced.png"));
    // Pixel (4, 3) was written as 4*40 + 3 = 163, which shows the passes were put back in their
    // places.
    EXPECT_EQ(gray.index_at(4, 3), 163);
}
