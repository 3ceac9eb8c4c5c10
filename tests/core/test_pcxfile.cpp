// Tests of PCX reading and writing.
#include <gtest/gtest.h>

#include <cstring>

#include "bitmap.h"
#include "test_support.h"

using vendrix::bitmap;
using vendrix::color;
using namespace vendrix_test;

namespace {

// Builds a 128-byte PCX header. The defaults describe a 1 x 1 image of one 8-bit plane, version 5,
// encoding 1 and 72 dpi, so each test changes only the fields it is about. xMax and yMax are
// inclusive: width is xMax - xMin + 1.
struct pcx_header {
    std::uint8_t manufacturer = 10, version = 5, encoding = 1, bitsPerPlane = 8;
    std::uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0, hDpi = 72, vDpi = 72;
    std::uint8_t colormap[48] = {};
    std::uint8_t planes = 1;
    std::uint16_t bytesPerLine = 2;

    // The offsets are: 0-3 the four single bytes, 4-15 six 16-bit fields, 16-63 the 16-entry RGB
    // map, 64 a zero byte, 65 planes, 66-67 bytes per line and 68-69 the value 1. The rest up to
    // 128 is zero. The tests read saved files at these same offsets.
    bytes build() const
    {
        bytes out = {manufacturer, version, encoding, bitsPerPlane};
        for (std::uint16_t v : {xMin, yMin, xMax, yMax, hDpi, vDpi})
            put16(out, v);
        out.insert(out.end(), colormap, colormap + 48);
        out.push_back(0);
        out.push_back(planes);
        put16(out, bytesPerLine);
        put16(out, 1);
        out.resize(128, 0);
        return out;
    }
};

bytes concat(bytes p_a, const bytes& p_b)
{
    p_a.insert(p_a.end(), p_b.begin(), p_b.end());
    return p_a;
}

// The 769 bytes are the marker followed by 256 RGB entries whose components are all p_fill.
bytes trailer(std::uint8_t p_marker, std::uint8_t p_fill)
{
    bytes t(769, p_fill);
    t[0] = p_marker;
    return t;
}

// Each call overwrites in.pcx, so one scratch_dir serves several loads in a row.
bitmap load(const scratch_dir& p_dir, const bytes& p_file)
{
    write_file(p_dir.file("in.pcx"), p_file);
    bitmap b;
    b.create_load(p_dir.file("in.pcx"));
    return b;
}

// Skips the 128-byte header; at 8 bits the result still ends with the 769-byte trailer.
bytes image_data(const std::string& p_path)
{
    const bytes all = read_file(p_path);
    return bytes(all.begin() + 128, all.end());
}

}  // namespace

// Each case breaks one header field and has no image data. create_load_pcx is called on an open
// stream, and the debug text gives the expected and found values after the location line.
TEST(pcxfile, header_checks_with_their_texts)
{
    scratch_dir dir;
    const std::string path = dir.file("in.pcx");
    const std::string tail = "\tUnable to create or load this bitmap.\n";
    struct Case {
        pcx_header header;
        std::string simple, debug;
    };
    pcx_header v3;
    v3.version = 3;
    pcx_header enc0;
    enc0.encoding = 0;
    pcx_header notPcx;
    notPcx.manufacturer = 11;
    const Case cases[] = {
        {v3, "Unknown PCX version.",
         "bitmap::create_load_pcx\n\tUnknown PCX version.\n\tFilename: " + path +
             "\n\tKnow how to load version 5.\n\tVersion found: 3\n" + tail},
        {enc0, "Unknown PCX encoding.",
         "bitmap::create_load_pcx\n\tUnknown PCX encoding.\n\tFilename: " + path +
             "\n\tExpected an encoding value of 1.\n\tEncoding value found: 0\n" + tail},
        {notPcx, "This is not a valid PCX file.",
         "bitmap::create_load_pcx\n\tThis is not a valid PCX file.\n\tFilename: " + path +
             "\n\tManufacturer code is incorrect.\n\tExpected 10, got 11 instead.\n" + tail},
    };
    for (const Case& c : cases) {
        write_file(path, c.header.build());
        std::ifstream in(path, std::ios::binary);
        bitmap b;
        try {
            b.create_load_pcx(in, path);
            FAIL() << c.simple;
        } catch (const bitmap::error& e) {
            EXPECT_EQ(e.i_errorCode, bitmap::error::failed);
            EXPECT_EQ(e.i_simpleMessage, c.simple);
            EXPECT_EQ(e.i_debugMessage, c.debug);
        }
        // A rejected header leaves the bitmap uncreated.
        EXPECT_FALSE(b.is_created());
    }
}

// These headers pass the PCX checks and get bitmap creation's messages. The width 3 - 5 + 1 is
// negative. The depth is bits per plane times planes: 1 x 2 = 2, 8 x 0 = 0 and 8 x 9 = 72 are not
// allowed. 65536 x 65536 at 8 x 4 = 32 bits needs 16 GiB. 16 x 1 = 16 is an allowed depth that the
// PCX reader refuses.
TEST(pcxfile, size_and_depth_failures_come_from_create)
{
    scratch_dir dir;
    struct Case {
        const char* name;
        pcx_header header;
        std::string simple;
    };
    pcx_header reversed;
    reversed.xMin = 5;
    reversed.xMax = 3;
    pcx_header twoBitPlanes;
    twoBitPlanes.bitsPerPlane = 1;
    twoBitPlanes.planes = 2;
    pcx_header noPlanes;
    noPlanes.planes = 0;
    pcx_header ninePlanes;
    ninePlanes.planes = 9;
    pcx_header huge;
    huge.xMax = huge.yMax = 65535;
    huge.planes = 4;
    pcx_header sixteenBitPlane;
    sixteenBitPlane.bitsPerPlane = 16;
    const Case cases[] = {
        {"x_max below x_min", reversed, "Invalid dimensions.  Both width and height must be greater than zero."},
        {"two planes of one bit", twoBitPlanes,
         "Invalid color depth.  Bits per pixel must be either 1, 4, 8, 16, 24, or 32."},
        {"no planes", noPlanes, "Invalid color depth.  Bits per pixel must be either 1, 4, 8, 16, 24, or 32."},
        {"nine planes", ninePlanes, "Invalid color depth.  Bits per pixel must be either 1, 4, 8, 16, 24, or 32."},
        {"65536 x 65536 at 32 bits", huge, "Failed to create the DIB section for the bitmap."},
        {"one plane of 16 bits", sixteenBitPlane, "Unsupported PCX color format."},
    };
    for (const Case& c : cases) {
        write_file(dir.file("bad.pcx"), c.header.build());
        bitmap b;
        try {
            b.create_load(dir.file("bad.pcx"));
            FAIL() << c.name;
        } catch (const bitmap::error& e) {
            EXPECT_EQ(e.i_simpleMessage, c.simple) << c.name;
        }
        // As with the header checks, a failure leaves no image behind.
        EXPECT_FALSE(b.is_created()) << c.name;
    }
}

// Each case is a one-row 8-bit image filled with one value. The expected bytes are the run-length
// data after the header, with the trailer cut off.
TEST(pcxfile, encodes_runs_per_plane_and_line)
{
    scratch_dir dir;
    struct Case {
        const char* name;
        int width;
        std::uint8_t value;
        bytes expected;
    };
    // Width 5 is stored as 6 bytes, so a run of 5 (0xC5) is followed by the 0 pad. 0xC0 has both
    // top bits set and must go out as a run of 1 (0xC1 0xC0), while 0xBF stands alone. 100 bytes
    // of 7 split into runs of 63 (0xFF) and 37 (0xE5), since 63 is the most a 6-bit count holds.
    const Case cases[] = {
        {"odd width padded to even", 5, 0x41, {0xC5, 0x41, 0x00}},
        {"single value with both top bits", 1, 0xC0, {0xC1, 0xC0, 0x00}},
        {"single plain value", 1, 0xBF, {0xBF, 0x00}},
        {"runs of at most 63", 100, 7, {0xFF, 0x07, 0xE5, 0x07}},
    };
    for (const Case& c : cases) {
        bitmap b;
        b.create(c.width, 1, 8);
        std::memset(b.pixel_bytes(), c.value, static_cast<std::size_t>(c.width));
        b.save(dir.file("out.pcx"), bitmap::pcx_file);
        bytes data = image_data(dir.file("out.pcx"));
        ASSERT_GE(data.size(), 769u) << c.name;
        data.resize(data.size() - 769);
        EXPECT_EQ(data, c.expected) << c.name;

        bitmap back;
        back.create_load(dir.file("out.pcx"));
        EXPECT_EQ(back.width(), c.width);
        // Reading back the last pixel shows the pad byte is not taken for pixel data.
        EXPECT_EQ(back.index_at(c.width - 1, 0), c.value) << c.name;
    }
}

TEST(pcxfile, palette_image_header_and_trailer)
{
    scratch_dir dir;
    bitmap b;
    b.create(16, 16, 8);
    for (int i = 0; i < 256; ++i) {
        b.rgbquad_palette()[i] = color(static_cast<std::uint8_t>(i), 1, 2).to_rgbquad();
        // Bitmap rows are stored bottom-up, so buffer row 15 - i / 16 is the top-down row i / 16.
        // Pixel (15, 0) thus gets index 15.
        b.pixel_bytes()[(15 - i / 16) * 16 + i % 16] = static_cast<std::uint8_t>(i);
    }
    b.save(dir.file("pal.pcx"), bitmap::pcx_file);
    const bytes out = read_file(dir.file("pal.pcx"));
    EXPECT_EQ(bytes(out.begin(), out.begin() + 4), bytes({10, 5, 1, 8}));
    // 15 at offsets 8 and 10 is xMax and yMax of the 16 x 16 image.
    EXPECT_EQ(out[8], 15);
    EXPECT_EQ(out[10], 15);
    EXPECT_EQ(out[12], 76);  // 3000 pixels per metre
    EXPECT_EQ(out[14], 76);
    // One plane, 16 bytes per line, and the value 1 at offset 68.
    EXPECT_EQ(out[65], 1);
    EXPECT_EQ(out[66], 16);
    EXPECT_EQ(out[68], 1);
    // The marker sits 769 bytes from the end. The last entry is (255, 1, 2), so its red and green
    // are the third-last and second-last bytes.
    EXPECT_EQ(out[out.size() - 769], 12);
    EXPECT_EQ(out[out.size() - 3], 255);
    EXPECT_EQ(out[out.size() - 2], 1);

    bitmap back;
    back.create_load(dir.file("pal.pcx"));
    EXPECT_EQ(back.info_header().biXPelsPerMeter, 2992);  // 76 dpi
    EXPECT_EQ(std::memcmp(back.rgbquad_palette(), b.rgbquad_palette(), 1024), 0);
    EXPECT_EQ(std::memcmp(back.pixel_bytes(), b.pixel_bytes(), 256), 0);
    EXPECT_EQ(back.index_at(15, 0), 15);
}

// A line holds the planes one after another: two red bytes, two green, two blue. None of them
// reaches 0xC0, so all are literal.
TEST(pcxfile, planes_map_to_pixel_bytes)
{
    scratch_dir dir;
    pcx_header h;
    h.xMax = 1;
    h.planes = 3;
    h.hDpi = 10;
    // One line, planes red, green, blue of two pixels each.
    const bytes file = concat(h.build(), {10, 11, 20, 21, 30, 31});
    bitmap b = load(dir, file);
    EXPECT_EQ(b.bits_per_pixel(), 24);
    EXPECT_EQ(b.color_at(0, 0), color(10, 20, 30));
    EXPECT_EQ(b.color_at(1, 0), color(11, 21, 31));
    // 10 dpi becomes 393 and 72 dpi becomes 2834 pixels per metre. Both match dpi / 0.0254 rounded
    // down (393.7 and 2834.6).
    EXPECT_EQ(b.info_header().biXPelsPerMeter, 393);
    EXPECT_EQ(b.info_header().biYPelsPerMeter, 2834);  // 72 dpi

    b.save(dir.file("out.pcx"), bitmap::pcx_file);
    const bytes out = read_file(dir.file("out.pcx"));
    // A 24-bit image is saved as three 8-bit planes with no trailer, so the data equals the input
    // bytes.
    EXPECT_EQ(image_data(dir.file("out.pcx")), bytes({10, 11, 20, 21, 30, 31}));  // no trailer at 24 bits
    EXPECT_EQ(out[3], 8);
    EXPECT_EQ(out[65], 3);
    // Going back, 393 x 0.0254 is 9.98, and 9 is written.
    EXPECT_EQ(out[12], 9);  // 393 pixels per metre is 9 dpi

    // 16-bit and 32-bit images must reload byte for byte. The row padding is zeroed first because
    // it isn't stored and reads back as 0.
    for (int bits : {16, 32}) {
        bitmap deep;
        deep.create(3, 2, bits);
        for (int i = 0; i < deep.stride() * 2; ++i)
            deep.pixel_bytes()[i] = static_cast<std::uint8_t>(i * 13 + 1);
        for (int row = 0; row < 2; ++row)  // row padding is not stored in PCX
            std::memset(deep.pixel_bytes() + row * deep.stride() + 3 * bits / 8, 0, deep.stride() - 3 * bits / 8);
        deep.save(dir.file("deep.pcx"), bitmap::pcx_file);
        bitmap back;
        back.create_load(dir.file("deep.pcx"));
        ASSERT_EQ(back.bits_per_pixel(), bits);
        EXPECT_EQ(std::memcmp(back.pixel_bytes(), deep.pixel_bytes(), deep.stride() * 2), 0) << bits;
    }
}

TEST(pcxfile, runs_carry_across_planes_and_lines)
{
    scratch_dir dir;
    pcx_header h;
    h.xMax = 1;
    h.yMax = 1;
    h.planes = 3;
    // A run of 7 covers the whole first line (6 bytes) and the first byte of the second.
    const bytes file = concat(h.build(), {0xC7, 0x50, 1, 2, 3, 4, 5});
    bitmap b = load(dir, file);
    EXPECT_EQ(b.color_at(0, 0), color(0x50, 0x50, 0x50));
    EXPECT_EQ(b.color_at(1, 0), color(0x50, 0x50, 0x50));
    EXPECT_EQ(b.color_at(0, 1), color(0x50, 2, 4));
    EXPECT_EQ(b.color_at(1, 1), color(1, 3, 5));
}

// A 4 x 2 image at 8 bits with 4 bytes per line; each case of bad data may fill only these 8
// pixels.
TEST(pcxfile, malformed_data_stays_inside_the_pixels)
{
    scratch_dir dir;
    pcx_header h;
    h.xMax = 3;
    h.yMax = 1;
    h.bytesPerLine = 4;
    struct Case {
        const char* name;
        bytes data;
        bytes topRow, bottomRow;
    };
    // Count 0 (0xC0) writes nothing, and the next bytes are literal. A run of 63 (0xFF) starting
    // at the last pixel writes one byte and drops the rest. Pixels the data never reaches stay 0,
    // also when a marker byte has no value after it.
    const Case cases[] = {
        {"count 0 is an empty run", {0xC0, 0x99, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"run starting at the last pixel", {1, 2, 3, 4, 5, 6, 7, 0xFF, 9}, {1, 2, 3, 4}, {5, 6, 7, 9}},
        {"file ends inside the data", {1, 2, 3, 4, 5}, {1, 2, 3, 4}, {5, 0, 0, 0}},
        {"file ends after a marker", {1, 2, 0xC3}, {1, 2, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        bitmap b = load(dir, concat(h.build(), c.data));
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(b.index_at(x, 0), c.topRow[x]) << c.name << " x=" << x;
            EXPECT_EQ(b.index_at(x, 1), c.bottomRow[x]) << c.name << " x=" << x;
        }
    }

    // bytes_per_line smaller than the width: the width is used.
    pcx_header narrow;
    // Width 10 with 1 byte per line: the run 0xCA of ten 3s fills the row because the width wins.
    narrow.xMax = 9;
    narrow.bytesPerLine = 1;
    bitmap b = load(dir, concat(narrow.build(), {0xCA, 3}));
    EXPECT_EQ(b.index_at(9, 0), 3);
    // bytes_per_line far beyond the width: the extra bytes are skipped.
    pcx_header wide;
    wide.bytesPerLine = 65535;
    // The 7 is the only pixel. The run 0xFF 0 belongs to the skipped bytes and reaches no other
    // row of the 1 x 1 image.
    bitmap w = load(dir, concat(wide.build(), {7, 0xFF, 0}));
    EXPECT_EQ(w.width(), 1);
    EXPECT_EQ(w.index_at(0, 0), 7);
}

// h is 1 x 1 at 8 bits. The data {5, 0} is pixel index 5 plus the pad byte, so the color shows
// which palette was read.
TEST(pcxfile, trailer_only_when_marked_and_only_at_eight_bits)
{
    scratch_dir dir;
    pcx_header h;
    const bytes data = {5, 0};
    bitmap marked = load(dir, concat(concat(h.build(), data), trailer(12, 200)));
    // With marker 12, every trailer entry is (200, 200, 200), including entry 5.
    EXPECT_EQ(marked.color_at(0, 0), color(200, 200, 200));

    bitmap unmarked = load(dir, concat(concat(h.build(), data), trailer(13, 200)));
    // Any other marker leaves the palette black.
    EXPECT_EQ(unmarked.color_at(0, 0), color(0, 0, 0));

    bitmap tiny = load(dir, concat(h.build(), data));  // shorter than 769 bytes
    EXPECT_EQ(tiny.color_at(0, 0), color(0, 0, 0));

    pcx_header rgb;
    rgb.planes = 3;
    // Byte 769 from the end is 12, but a 24-bit image has no trailer to read.
    bytes file = concat(rgb.build(), {12, 0, 1, 0, 2, 0});
    // Padding to 128 + 769 bytes puts the first data byte, already 12, exactly 769 bytes from the
    // end.
    file.resize(128 + 769, 0);
    file[file.size() - 769] = 12;
    bitmap deep = load(dir, file);
    EXPECT_EQ(deep.color_at(0, 0), color(12, 1, 2));
}

TEST(pcxfile, low_depth_images_use_one_plane_and_the_header_map)
{
    scratch_dir dir;
    // Each depth uses 13 pixels, which is (13 x bits + 7) / 8 bytes per row: 2 at 1 bit, 7 at 4
    // bits.
    for (int bits : {1, 4}) {
        bitmap b;
        b.create(13, 3, bits);
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < (13 * bits + 7) / 8; ++i)
                b.pixel_bytes()[row * b.stride() + i] = static_cast<std::uint8_t>(0x5A + row * 7 + i);
        if (bits == 1)  // the unused low bits of the last byte are not kept
            for (int row = 0; row < 3; ++row)
                b.pixel_bytes()[row * b.stride() + 1] &= 0xF8;
        if (bits == 4)
            for (int row = 0; row < 3; ++row)
                b.pixel_bytes()[row * b.stride() + 6] &= 0xF0;
        for (int i = 0; i < (1 << bits); ++i)
            b.rgbquad_palette()[i] = color(static_cast<std::uint8_t>(i * 16 + 1), 2, 3).to_rgbquad();
        b.save(dir.file("low.pcx"), bitmap::pcx_file);
        const bytes out = read_file(dir.file("low.pcx"));
        // Both depths are stored as one plane of that many bits, with the palette in the header
        // map from offset 16.
        EXPECT_EQ(out[3], bits);
        EXPECT_EQ(out[65], 1);
        EXPECT_EQ(out[16], 1);  // first map entry: red of palette entry 0
        bitmap back;
        back.create_load(dir.file("low.pcx"));
        ASSERT_EQ(back.bits_per_pixel(), bits);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x) {
                EXPECT_EQ(back.index_at(x, y), b.index_at(x, y)) << bits << " " << x << "," << y;
                EXPECT_EQ(back.color_at(x, y), b.color_at(x, y));
            }
    }

    // Four planes of one bit combine into 4-bit indices, plane 0 the lowest bit.
    pcx_header ega;
    // Four planes of one bit give 4-bit pixels. With 2 bytes per line, the 8 data bytes are planes
    // 0 to 3 in turn, and the highest bit of each byte is pixel 0.
    ega.bitsPerPlane = 1;
    ega.planes = 4;
    ega.xMax = 7;
    for (int i = 0; i < 16; ++i)
        ega.colormap[3 * i] = static_cast<std::uint8_t>(i * 10);
    // Pixel 0 has bits in planes 0 and 3 (index 9), pixel 7 in plane 1 (index 2).
    bitmap planar = load(dir, concat(ega.build(), {0x80, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00}));
    EXPECT_EQ(planar.bits_per_pixel(), 4);
    EXPECT_EQ(planar.index_at(0, 0), 9);
    EXPECT_EQ(planar.index_at(7, 0), 2);
    // Entry 9's red in the map is 9 x 10 = 90.
    EXPECT_EQ(planar.color_at(0, 0), color(90, 0, 0));

    // A monochrome file with an empty map shows black and white.
    pcx_header mono;
    // With an all-zero header map, a set bit shows white and a clear bit black.
    mono.bitsPerPlane = 1;
    mono.xMax = 7;
    bitmap bw = load(dir, concat(mono.build(), {0x80, 0}));
    EXPECT_EQ(bw.color_at(0, 0), color(255, 255, 255));
    EXPECT_EQ(bw.color_at(1, 0), color(0, 0, 0));
}

TEST(pcxfile, images_too_large_for_the_header_are_refused)
{
    scratch_dir dir;
    bitmap b;
    // A width of 65537 can't be stored: with x_min 0, the 16-bit x_max allows at most 65536.
    b.create(65537, 1, 8);
    write_file(dir.file("keep.pcx"), std::string("old"));
    try {
        b.save(dir.file("keep.pcx"), bitmap::pcx_file);
        FAIL();
    } catch (const bitmap::error& e) {
        EXPECT_EQ(e.i_simpleMessage, "The image is too large to save as PCX.");
    }
    // The old contents remain, so the size check ran before the file was replaced.
    EXPECT_EQ(read_file(dir.file("keep.pcx")), bytes({'o', 'l', 'd'}));
}
