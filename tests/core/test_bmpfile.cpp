// Tests of BMP reading and writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "bitmap.h"
#include "test_support.h"

using vendrix::bitmap;
using vendrix::color;
using namespace vendrix_test;

namespace {

// A BMP file image with every header field settable.
struct bmp_image {
    // The defaults describe a valid 2x2 24-bit file with a 40-byte info header. Tests change one
    // field to make a bad file.
    std::uint32_t infoSize = 40;
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::int32_t pelsPerMeter = 2835;
    std::int64_t offBits = -1;  // -1: directly after the header and palette
    bytes palette;              // raw RGBQUAD bytes
    bytes pixels;

    bytes build() const
    {
        // In the file header, the size field and both reserved words are written as 0.
        bytes out = {'B', 'M'};
        put32(out, 0);
        put32(out, 0);
        // Without an explicit offset, the pixels start after the 14-byte file header, the info
        // header and the palette bytes.
        const std::uint32_t off = offBits >= 0 ? static_cast<std::uint32_t>(offBits)
                                               : 14 + infoSize + static_cast<std::uint32_t>(palette.size());
        put32(out, off);
        put32(out, infoSize);
        put32(out, static_cast<std::uint32_t>(width));
        put32(out, static_cast<std::uint32_t>(height));
        put16(out, 1);
        put16(out, bitCount);
        put32(out, compression);
        put32(out, 0);
        put32(out, static_cast<std::uint32_t>(pelsPerMeter));
        put32(out, static_cast<std::uint32_t>(pelsPerMeter));
        put32(out, clrUsed);
        put32(out, 0);
        // Pads the info header up to infoSize, or cuts it when infoSize is below 40. A 12-byte
        // header keeps only the size, width and height fields.
        out.resize(14 + infoSize, 0);
        out.insert(out.end(), palette.begin(), palette.end());
        if (out.size() < off && off < (1u << 20))  // hostile offsets are not padded out
            out.resize(off, 0);
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Loads while expecting a failure. Besides returning the error, it checks that the failed load
// left no pixels and the bitmap not created.
bitmap::error load_error(const std::string& p_path)
{
    bitmap b;
    try {
        b.create_load(p_path);
    } catch (const bitmap::error& e) {
        EXPECT_FALSE(b.is_created());
        EXPECT_EQ(b.pixel_bytes(), nullptr);
        return e;
    }
    ADD_FAILURE() << p_path << " loaded";
    return {};
}

// What p_load makes of a bitmap: its header fields, palette and pixels, or the error's texts.
struct load_outcome {
    bool i_created = false;
    int i_width = 0, i_height = 0, i_bits = 0;
    std::int32_t i_infoHeight = 0;
    std::uint32_t i_infoSize = 0, i_clrUsed = 0;
    std::int32_t i_pelsPerMeter = 0;
    bool i_hasAlpha = false;
    bytes i_pixels;
    std::vector<std::uint32_t> i_palette;
    std::string i_simpleMessage, i_debugMessage;

    // The defaulted equality compares every field, messages included, so an outcome equals another
    // only when both loads ended the same way.
    bool operator==(const load_outcome&) const = default;
};

// Runs p_load on a fresh bitmap and records either the result or the texts of a thrown
// bitmap::error. On an error, i_created stays false and every other field stays at its default.
load_outcome load_with(const std::function<void(bitmap&)>& p_load)
{
    load_outcome outcome;
    bitmap b;
    try {
        p_load(b);
    } catch (const bitmap::error& e) {
        outcome.i_simpleMessage = e.i_simpleMessage;
        outcome.i_debugMessage = e.i_debugMessage;
        return outcome;
    }
    outcome.i_created = b.is_created();
    outcome.i_width = b.width();
    outcome.i_height = b.height();
    outcome.i_bits = b.bits_per_pixel();
    outcome.i_infoHeight = b.info_header().biHeight;
    outcome.i_infoSize = b.info_header().biSize;
    outcome.i_clrUsed = b.info_header().biClrUsed;
    outcome.i_pelsPerMeter = b.info_header().biXPelsPerMeter;
    outcome.i_hasAlpha = b.has_alpha();
    // Pixels are copied over stride times height, padding included, so two outcomes differ if any
    // stored byte does.
    outcome.i_pixels.assign(b.pixel_bytes(), b.pixel_bytes() + static_cast<std::size_t>(b.stride()) * b.height());
    // Only depths up to 8 have a palette, of two to the depth entries. Each entry is packed as red
    // | green<<8 | blue<<16 for comparison.
    const int entries = b.bits_per_pixel() <= 8 ? 1 << b.bits_per_pixel() : 0;
    for (int i = 0; i < entries; ++i) {
        const vendrix::RGBQUAD q = b.rgbquad_palette()[i];
        outcome.i_palette.push_back(static_cast<std::uint32_t>(q.rgbRed | q.rgbGreen << 8 | q.rgbBlue << 16));
    }
    return outcome;
}

// Byte i is i*p_step + 1 modulo 256, so pictures made with steps 7 and 13 differ almost
// everywhere.
bytes counting_bytes(std::size_t p_size, int p_step)
{
    bytes out(p_size);
    for (std::size_t i = 0; i < p_size; ++i)
        out[i] = static_cast<std::uint8_t>(i * static_cast<std::size_t>(p_step) + 1);
    return out;
}

// The common ending of the BMP reader's debug texts, naming the file.
std::string debug_tail(const std::string& p_name)
{
    return "\tFilename: " + p_name + "\n\tUnable to load or create this bitmap.\n";
}

}  // namespace

TEST(bmpfile, content_decides_the_format)
{
    scratch_dir dir;
    // A valid BMP named .pcx still loads as a 24-bit BMP, so the file's bytes choose the reader.
    bmp_image img;
    img.pixels = bytes(16, 0x11);
    write_file(dir.file("named.pcx"), img.build());
    bitmap b;
    b.create_load(dir.file("named.pcx"));
    EXPECT_EQ(b.bits_per_pixel(), 24);

    // A first byte of 10 goes to the PCX reader whatever the name.
    write_file(dir.file("named.bmp"), bytes{10, 3, 1, 8});
    EXPECT_EQ(load_error(dir.file("named.bmp")).i_simpleMessage, "Unknown PCX version.");

    // An empty file, a lone B, the reversed pair MB and two zeros all match none of the three
    // formats.
    for (const bytes& content : {bytes{}, bytes{'B'}, bytes{'M', 'B', 0, 0}, bytes{0, 0}}) {
        write_file(dir.file("odd"), content);
        const bitmap::error e = load_error(dir.file("odd"));
        EXPECT_EQ(e.i_errorCode, bitmap::error::failed);
        EXPECT_EQ(e.i_simpleMessage, "Not a known file type.");
        // clang-format off
        EXPECT_EQ(e.i_debugMessage, "bitmap::create_load\n"
                                    "The file to be loaded did not match any known file types.\n"
                                    "Filename: " + dir.file("odd") + "\n"
                                    "Known file types are Bitmap, PCX and PNG.\n"
                                    "Unable to load this file.\n");
        // clang-format on
    }
}

TEST(bmpfile, open_and_already_created_errors)
{
    scratch_dir dir;
    // A missing file gives open_failed, and both texts name the path.
    const std::string missing = dir.file("missing.bmp");
    bitmap::error e = load_error(missing);
    EXPECT_EQ(e.i_errorCode, bitmap::error::open_failed);
    EXPECT_EQ(e.i_simpleMessage, "Failed to open the file " + missing + ".");
    EXPECT_EQ(e.i_debugMessage, "bitmap::create_load\n\tFailed to open the input file.\n\tFilename: " + missing +
                                    "\n\tUnable to load or create this bitmap.\n");

    bitmap created;
    created.create(1, 1, 8);
    // The already-created error comes back instead of the missing-file error, so this check runs
    // before the file is opened. The bitmap keeps its image.
    try {
        created.create_load(missing);
        FAIL();
    } catch (const bitmap::error& caught) {
        EXPECT_EQ(caught.i_errorCode, bitmap::error::already_created);
        EXPECT_EQ(caught.i_debugMessage,
                  "bitmap::create_load\n\tThis bitmap is already marked as created.\n"
                  "\tUnable to load or create this bitmap.\n");
    }
    EXPECT_TRUE(created.is_created());
}

TEST(bmpfile, header_checks_in_order_with_their_texts)
{
    scratch_dir dir;
    const std::string path = dir.file("bad.bmp");
    // Every header error's debug text begins with this line.
    const std::string where = "bitmap::create_load_bitmap\n";
    struct Case {
        const char* name;
        bytes file;
        std::string simple;
        std::string debug;
    };
    // Each case starts from the valid default image with 16 zero pixel bytes and changes one
    // thing.
    auto with = [](auto change) {
        bmp_image img;
        img.pixels = bytes(16, 0);
        change(img);
        return img.build();
    };
    // With only the 14-byte file header present, the info header size reads as 0.
    bytes headerOnly = {'B', 'M'};
    headerOnly.resize(14, 0);
    const Case cases[] = {
        // clang-format off
        {"ends after the file header", headerOnly, "Unsupported bitmap.",
         where + "\tUnsupported bitmap.\n"
                 "\tImage header size isn't big enough to match a BITMAPINFOHEADER.  Must be at least 40.\n"
                 "\tHeader Size: 0\n" + debug_tail(path)},
        {"core header", with([](bmp_image& i) { i.infoSize = 12; }), "Unsupported bitmap.",
         where + "\tUnsupported bitmap.\n"
                 "\tImage header size isn't big enough to match a BITMAPINFOHEADER.  Must be at least 40.\n"
                 "\tHeader Size: 12\n" + debug_tail(path)},
        {"zero width", with([](bmp_image& i) { i.width = 0; }), "Bad bitmap dimensions.",
         where + "\tBitmap dimensions are bad.\n\tWidth: 0\n\tHeight: 2\n" + debug_tail(path)},
        {"zero height", with([](bmp_image& i) { i.height = 0; }), "Bad bitmap dimensions.",
         where + "\tBitmap dimensions are bad.\n\tWidth: 2\n\tHeight: 0\n" + debug_tail(path)},
        {"most negative height", with([](bmp_image& i) { i.height = INT_MIN; }), "Bad bitmap dimensions.",
         where + "\tBitmap dimensions are bad.\n\tWidth: 2\n\tHeight: 2147483648\n" + debug_tail(path)},
        {"two bits", with([](bmp_image& i) { i.bitCount = 2; }), "Bad bitmap bit color count.",
         where + "\tBitmap bit count (bits per pixel) is bad.\n\tExpected either: 1, 4, 8, 16, 24, or 32.\n"
                 "\tBit Count: 2\n" + debug_tail(path)},
        {"65535 bits", with([](bmp_image& i) { i.bitCount = 65535; }), "Bad bitmap bit color count.",
         where + "\tBitmap bit count (bits per pixel) is bad.\n\tExpected either: 1, 4, 8, 16, 24, or 32.\n"
                 "\tBit Count: 65535\n" + debug_tail(path)},
        {"run-length 8", with([](bmp_image& i) { i.compression = 1; i.pixels = {0, 255, 0, 1, 0, 0}; }),
         "Compressed bitmaps unsupported.",
         where + "\tThis bitmap is compressed.  Loading of compressed bitmaps is unsuported.\n"
                 "\tCompression: (1) BI_RLE8\n" + debug_tail(path)},
        {"bit fields", with([](bmp_image& i) { i.compression = 3; }), "Compressed bitmaps unsupported.",
         where + "\tThis bitmap is compressed.  Loading of compressed bitmaps is unsuported.\n"
                 "\tCompression: (3) BI_BITFIELDS\n" + debug_tail(path)},
        {"unknown compression", with([](bmp_image& i) { i.compression = 0xFFFFFFFF; }),
         "Compressed bitmaps unsupported.",
         where + "\tThis bitmap is compressed.  Loading of compressed bitmaps is unsuported.\n"
                 "\tCompression: (4294967295) unknown\n" + debug_tail(path)},
        {"pixel array beyond 32-bit counts", with([](bmp_image& i) { i.width = 65536; i.height = 65536; }),
         "Failed to create the DIB section for the bitmap.",
         where + "\tFailed to create the DIB section.\n\tUnable to create this bitmap.\n"},
        {"widest row", with([](bmp_image& i) { i.width = 0x7FFFFFFF; i.bitCount = 32; i.height = 1; }),
         "Failed to create the DIB section for the bitmap.",
         where + "\tFailed to create the DIB section.\n\tUnable to create this bitmap.\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // All cases reuse one path, so debug_tail(path) names the same file each time.
        write_file(path, c.file);
        const bitmap::error e = load_error(path);
        EXPECT_EQ(e.i_errorCode, bitmap::error::failed) << c.name;
        EXPECT_EQ(e.i_simpleMessage, c.simple) << c.name;
        EXPECT_EQ(e.i_debugMessage, c.debug) << c.name;
    }
}

TEST(bmpfile, top_down_rows_are_stored_bottom_up)
{
    scratch_dir dir;
    bmp_image img;
    img.width = 2;
    // A negative height means the file stores the top row first.
    img.height = -3;
    // Stored top row first: row y has pixels (y*10+x, 0, 0) in BGR order, 8-byte rows.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            img.pixels.push_back(0);
            img.pixels.push_back(0);
            img.pixels.push_back(static_cast<std::uint8_t>(y * 10 + x));
        }
        img.pixels.push_back(0xEE);
        img.pixels.push_back(0xEE);
    }
    write_file(dir.file("topdown.bmp"), img.build());
    bitmap b;
    b.create_load(dir.file("topdown.bmp"));
    // The loaded height is positive, and image row 0 is the first stored row: (1, 0) reads red 1
    // and (1, 2) reads red 21.
    EXPECT_EQ(b.height(), 3);
    EXPECT_EQ(b.color_at(0, 0), color(0, 0, 0));
    EXPECT_EQ(b.color_at(1, 0), color(1, 0, 0));
    EXPECT_EQ(b.color_at(1, 2), color(21, 0, 0));
    // The file's 2835 pixels per meter is kept, not replaced by the 3000 that create sets.
    EXPECT_EQ(b.info_header().biXPelsPerMeter, 2835);

    b.save(dir.file("saved.bmp"), bitmap::bmp_file);
    const bytes saved = read_file(dir.file("saved.bmp"));
    // Two 3-byte pixels pad to 8-byte rows, and 3 rows make 24 bytes after the 54 header bytes.
    ASSERT_EQ(saved.size(), 54u + 24u);
    EXPECT_EQ(read_file(dir.file("saved.bmp"))[22], 3);  // positive height
    EXPECT_EQ(saved[23], 0);
    // Bottom row first in the file, padding kept.
    EXPECT_EQ(saved[54 + 2], 20);
    EXPECT_EQ(saved[54 + 6], 0xEE);
    EXPECT_EQ(saved[54 + 16 + 2], 0);
}

TEST(bmpfile, palette_is_read_from_behind_the_files_own_header)
{
    scratch_dir dir;
    bmp_image img;
    // With a 124-byte info header, the palette must be found at 14 + 124, not at 14 + 40.
    img.infoSize = 124;
    img.width = 3;
    img.height = 1;
    img.bitCount = 8;
    img.clrUsed = 16;
    for (int i = 0; i < 16; ++i) {
        // Entry i is stored as B=i, G=0, R=100+i, so index 15 reads color(115, 0, 15).
        img.palette.insert(img.palette.end(), {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(100 + i), 0});
    }
    img.pixels = {15, 1, 0, 0};
    write_file(dir.file("v5.bmp"), img.build());
    bitmap b;
    b.create_load(dir.file("v5.bmp"));
    EXPECT_EQ(b.color_at(0, 0), color(115, 0, 15));
    EXPECT_EQ(b.color_at(1, 0), color(101, 0, 1));

    // The saved file has a 40-byte header, a full 256-entry palette of 1024 bytes and one 4-byte
    // row. Its pixel offset is 14 + 40 + 1024 = 1078.
    b.save(dir.file("out.bmp"), bitmap::bmp_file);
    const bytes out = read_file(dir.file("out.bmp"));
    EXPECT_EQ(out.size(), 14u + 40 + 1024 + 4);
    EXPECT_EQ(out[14], 40);             // header written at 40 bytes
    EXPECT_EQ(out[46], 16);             // biClrUsed kept as read
    EXPECT_EQ(out[10], (1078 & 0xFF));  // bfOffBits 1078
    EXPECT_EQ(out[11], (1078 >> 8));
}

TEST(bmpfile, short_files_and_offsets_read_as_zero)
{
    scratch_dir dir;
    bmp_image img;
    img.width = 1;
    img.height = 3;
    img.pixels = {1, 2, 3, 0, 4, 5};  // the file ends in the second row
    write_file(dir.file("short.bmp"), img.build());
    bitmap b;
    b.create_load(dir.file("short.bmp"));
    // Rows are stored bottom-up. The first 4-byte row is image row 2 (B, G, R = 1, 2, 3). The
    // second has B=4 and G=5, and its missing red reads 0. Row 0 lies wholly past the end.
    EXPECT_EQ(b.color_at(0, 2), color(3, 2, 1));
    EXPECT_EQ(b.color_at(0, 1), color(0, 5, 4));
    EXPECT_EQ(b.color_at(0, 0), color(0, 0, 0));

    // One offset lies far past the end of the file and one inside the file header; both loads
    // succeed.
    for (std::int64_t offBits : {std::int64_t(0xFFFFFFF0), std::int64_t(4)}) {
        img.offBits = offBits;
        write_file(dir.file("off.bmp"), img.build());
        bitmap c;
        c.create_load(dir.file("off.bmp"));  // never an error, whatever the offset
        EXPECT_TRUE(c.is_created());
    }

    // A header size that would wrap the palette offset reads the palette as zeros.
    bmp_image small;
    small.bitCount = 8;
    small.pixels = {255, 255, 0, 0, 255, 255, 0, 0};
    bytes file = small.build();
    // Bytes 14 to 17 are biSize. The pixel offset was computed before this change, so the pixels
    // stay where they were written.
    file[14] = file[15] = file[16] = file[17] = 0xFF;
    write_file(dir.file("wrap.bmp"), file);
    bitmap d;
    d.create_load(dir.file("wrap.bmp"));
    // Pixel index 255 looks up an all-zero palette, giving black.
    EXPECT_EQ(d.color_at(0, 0), color(0, 0, 0));
}

TEST(bmpfile, written_layout_is_exact)
{
    scratch_dir dir;
    bitmap b8;
    b8.create(16, 16, 8);
    b8.save(dir.file("a.bmp"), bitmap::bmp_file);
    bytes out = read_file(dir.file("a.bmp"));
    // 16x16 at 8 bits is 14 + 40 + 1024 + 256 = 1334 (0x0536) bytes, with pixels at 1078 (0x0436).
    // Both values are little-endian in the file header.
    ASSERT_EQ(out.size(), 1334u);
    const bytes header = {'B', 'M', 0x36, 0x05, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0};
    EXPECT_EQ(bytes(out.begin(), out.begin() + 14), header);

    bitmap b24;
    b24.create(3, 2, 24);
    b24.pixel_bytes()[0] = 9;
    b24.save(dir.file("b.bmp"), bitmap::bmp_file);
    out = read_file(dir.file("b.bmp"));
    ASSERT_EQ(out.size(), 78u);
    EXPECT_EQ(out[10], 54);
    EXPECT_EQ(out[2], 78);
    EXPECT_EQ(out[54], 9);
    // 3x2 at 24 bits pads 9-byte rows to 12, giving 54 + 24 = 78 bytes. 0x0BB8 is the 3000 pixels
    // per meter that create sets.
    const bytes info = {40, 0, 0, 0, 3,    0,    0, 0, 2,    0,    0, 0, 1, 0, 24, 0, 0, 0, 0, 0,
                        0,  0, 0, 0, 0xB8, 0x0B, 0, 0, 0xB8, 0x0B, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0};
    EXPECT_EQ(bytes(out.begin() + 14, out.begin() + 54), info);
}

TEST(bmpfile, every_depth_round_trips)
{
    scratch_dir dir;
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        bitmap b;
        // At 1 bit, width 10 makes a row span two bytes. The filled bytes include padding, so the
        // padding must round-trip as well.
        b.create(bits == 1 ? 10 : 3, 2, bits);
        for (int i = 0; i < b.stride() * 2; ++i)
            b.pixel_bytes()[i] = static_cast<std::uint8_t>(i * 37 + 1);
        if (bits <= 8) {
            for (int i = 0; i < (1 << bits); ++i)
                b.rgbquad_palette()[i] = color(static_cast<std::uint8_t>(i), 7, 9).to_rgbquad();
        }
        const std::string path = dir.file("depth" + std::to_string(bits) + ".bmp");
        b.save(path, bitmap::bmp_file);
        // After reloading, the depth, stride, every stored byte and the full palette must all
        // match what was saved.
        bitmap back;
        back.create_load(path);
        ASSERT_EQ(back.bits_per_pixel(), bits);
        // The stride is the bits per row rounded up to a multiple of 32, expressed in bytes.
        EXPECT_EQ(back.stride(), 4 * ((back.width() * bits + 31) / 32));
        EXPECT_EQ(std::memcmp(back.pixel_bytes(), b.pixel_bytes(), b.stride() * 2), 0) << bits;
        if (bits <= 8) {
            EXPECT_EQ(std::memcmp(back.rgbquad_palette(), b.rgbquad_palette(), 4 << bits), 0) << bits;
        }
    }
}

TEST(bmpfile, save_errors_never_leave_a_broken_file)
{
    scratch_dir dir;
    bitmap none;
    try {
        none.save(dir.file("x.bmp"), bitmap::bmp_file);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "Unable to save this bitmap because it is not created.");
        EXPECT_EQ(e.i_debugMessage,
                  "bitmap::save\n\tThis bitmap is not marked as created.\n"
                  "\tUnable to save this bitmap.\n");
    }

    bitmap b;
    b.create(2, 2, 24);
    const std::string existing = dir.file("existing.bmp");
    write_file(existing, std::string("keep me"));

    // An unknown type fails before anything is opened.
    try {
        // 3 is cast into FileType, outside the values the tests name.
        b.save(existing, static_cast<bitmap::FileType>(3));
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "Attempted to save as an unknown file type.\n");
        EXPECT_EQ(e.i_debugMessage, "bitmap::save\n\tAttempted to save as an unknown file type.\n\tFilename: " +
                                        existing + "\n\tFile type value: 3\n\tUnable to save this bitmap.\n");
    }
    // The existing file keeps its bytes, and the next attempt shows that no new file is created.
    EXPECT_EQ(read_file(existing), bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    try {
        b.save(dir.file("new.bmp"), static_cast<bitmap::FileType>(3));
        FAIL();
    } catch (const bitmap::error&) {
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.bmp")));

    // A path inside a folder that does not exist fails at open, with the open text.
    const std::string nowhere = dir.file("no/such/folder.bmp");
    try {
        b.save(nowhere, bitmap::bmp_file);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "Failed to write to the file " + nowhere + ".");
        EXPECT_EQ(e.i_debugMessage, "bitmap::save\n\tFailed to open the output file.\n\tFilename: " + nowhere +
                                        "\n\tUnable to save this bitmap.\n");
    }

    // A device that refuses every byte is reported, never taken for success.
    if (std::filesystem::exists("/dev/full")) {
        // Both the BMP and the PCX writer must report the failed write with the write text, not
        // the open text.
        for (bitmap::FileType type : {bitmap::bmp_file, bitmap::pcx_file}) {
            try {
                b.save("/dev/full", type);
                FAIL();
            } catch (const bitmap::error& e) {
                EXPECT_EQ(e.i_simpleMessage, "Failed to write to the file /dev/full.");
                EXPECT_EQ(e.i_debugMessage,
                          "bitmap::save\n\tFailed to write the output file.\n"
                          "\tFilename: /dev/full\n\tUnable to save this bitmap.\n");
            }
        }
    }

    // Saving over an existing file replaces it whole and leaves no temporary file behind.
    b.save(existing, bitmap::bmp_file);
    // 2x2 at 24 bits is 54 + 2 rows of 8 bytes = 70.
    EXPECT_EQ(read_file(existing).size(), 70u);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    // Only existing.bmp remains in the folder: none of the refused saves and no part of the
    // replacement leaves a file behind.
    EXPECT_EQ(entries, 1);
}

// A file that another thread rewrites, truncates and restores while it is loaded again and again:
// every load gives the pixels of one whole version of the file (the picture, the picture cut to
// half its length, another picture) or the error that names the file, never a mixture.
TEST(bmpfile, a_file_written_while_it_is_loaded_gives_one_version_or_an_error)
{
    scratch_dir dir;
    auto picture = [](int p_step) {
        bmp_image img;
        img.width = 512;
        img.height = 512;
        // Rows of 1536 bytes need no padding, and each picture holds 786432 pixel bytes.
        img.pixels = counting_bytes(512 * 512 * 3, p_step);
        return img.build();
    };
    const bytes first = picture(7), second = picture(13);
    const std::string path = dir.file("changing.bmp");
    const std::string truncatedPath = dir.file("truncated.bmp");
    bytes truncated = first;
    truncated.resize(first.size() / 2);
    write_file(truncatedPath, truncated);
    write_file(path, first);
    // The reference outcomes are taken from quiet files before the writer starts: the first
    // picture, its cut half and the second picture.
    const load_outcome versions[] = {load_with([&](bitmap& b) { b.create_load(path); }),
                                     load_with([&](bitmap& b) { b.create_load(truncatedPath); })};
    write_file(path, second);
    const load_outcome secondVersion = load_with([&](bitmap& b) { b.create_load(path); });
    ASSERT_TRUE(versions[0].i_created && versions[1].i_created && secondVersion.i_created);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // One descriptor is opened without O_TRUNC, so pwrite overwrites in place and ftruncate
        // cuts. Each cut comes right after the first picture is written, so the cut file equals
        // the truncated reference.
        const int descriptor = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(descriptor, 0);
        // The picture, cut to half its length, the other picture, and so on.
        for (int round = 0; !stop.load(); ++round) {
            if (round % 3 == 1) {
                EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(truncated.size())), 0);
            } else {
                const bytes& content = round % 3 == 0 ? first : second;
                EXPECT_EQ(pwrite(descriptor, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
            }
        }
        ::close(descriptor);
    });
    // Sixty loads race the writer. Each must either fail with the changed-file text or equal one
    // reference outcome field for field.
    for (int load = 0; load < 60; ++load) {
        const load_outcome outcome = load_with([&](bitmap& b) { b.create_load(path); });
        if (!outcome.i_created) {
            EXPECT_EQ(outcome.i_simpleMessage, "The file " + path + " changed while it was read.");
        } else {
            EXPECT_TRUE(outcome == versions[0] || outcome == versions[1] || outcome == secondVersion)
                << "load " << load << " mixes versions";
        }
    }
    // The writer thread reads stop in its loop, which is why stop is atomic; join waits for its
    // last round and close.
    stop = true;
    writer.join();
    // Once the file rests, it loads as it now is.
    write_file(path, second);
    EXPECT_EQ(load_with([&](bitmap& b) { b.create_load(path); }), secondVersion);
}
