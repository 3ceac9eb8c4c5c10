// Fuzz target: load any bytes as an image; when that succeeds, save the image as BMP and as
// PCX, load each file again and compare. BMP keeps the header, palette and pixel bytes
// exactly; PCX keeps the size, depth, every pixel's index or color and the palette (a 1-bit
// file whose two map entries are equal reads back as black and white by design). Under
// libFuzzer, images beyond the pixel cap of fuzz_input.h are skipped before loading.
#include <cstring>
#include <string>

#include "bitmap.h"
#include "fuzz_input.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::RGBQUAD;
using vendrix_fuzz::fail;

namespace {

// Larger images are only loaded: saving and comparing them would slow the run down.
constexpr std::uint64_t MAX_ROUND_TRIP_PIXELS = std::uint64_t(1) << 14;

// Builds the text every failure report ends with, such as "16x8 at 4 bits", so a kept crash names
// the shape and depth of the image that broke.
std::string describe(const bitmap& p_image)
{
    return std::to_string(p_image.width()) + "x" + std::to_string(p_image.height()) + " at " +
           std::to_string(p_image.bits_per_pixel()) + " bits";
}

// Compares only red, green and blue; the fourth byte of an RGBQUAD is left out, so two entries
// that differ only there count as the same color.
bool same_rgb(const RGBQUAD& p_a, const RGBQUAD& p_b)
{
    return p_a.rgbRed == p_b.rgbRed && p_a.rgbGreen == p_b.rgbGreen && p_a.rgbBlue == p_b.rgbBlue;
}

// A file this target has just saved must load again. Any bitmap::error is turned into a failure
// whose first part is the format name, so the report says which of the two saves broke.
void load_saved(bitmap& p_image, const std::string& p_path, const char* p_format)
{
    try {
        p_image.create_load(p_path);
    } catch (const bitmap::error& e) {
        fail(p_format, "a saved file does not load again: " + e.i_simpleMessage);
    }
}

// Saves as BMP and reloads the file. The size, the depth, the whole info header, the palette (at 8
// bits or fewer) and the pixel array must all come back byte for byte.
void check_bmp(bitmap& p_original, const std::string& p_path)
{
    try {
        p_original.save(p_path, bitmap::bmp_file);
    } catch (const bitmap::error& e) {
        fail("saving as BMP failed", e.i_simpleMessage);
    }
    bitmap back;
    load_saved(back, p_path, "BMP");
    if (back.width() != p_original.width() || back.height() != p_original.height() ||
        back.bits_per_pixel() != p_original.bits_per_pixel())
        fail("BMP changed the size or depth", describe(p_original) + " became " + describe(back));
    // The header is compared as raw bytes, so any field the saver writes differently from what was
    // loaded fails, not only the size and depth fields.
    if (std::memcmp(&back.info_header(), &p_original.info_header(), sizeof(vendrix::BITMAPINFOHEADER)) != 0)
        fail("BMP changed the header", describe(p_original));
    const int bits = p_original.bits_per_pixel();
    // The palette holds 2^bits entries: at 4 bits, 4 << 4 = 64 bytes, 16 RGBQUADs; at 8 bits the
    // whole 1024-byte table.
    if (bits <= 8 && std::memcmp(back.rgbquad_palette(), p_original.rgbquad_palette(), sizeof(RGBQUAD) << bits) != 0)
        fail("BMP changed the palette", describe(p_original));
    // stride times height covers the row padding too, so padding bytes must also survive the save.
    const std::size_t arrayBytes =
        static_cast<std::size_t>(p_original.stride()) * static_cast<std::size_t>(p_original.height());
    if (std::memcmp(back.pixel_bytes(), p_original.pixel_bytes(), arrayBytes) != 0)
        fail("BMP changed the pixel bytes", describe(p_original));
}

// Predicts from the size and depth whether the image fits a PCX header before saving. A refusal
// then passes only when it was predicted and carries that exact message, and a save that succeeds
// outside the prediction fails as well.
void check_pcx(bitmap& p_original, const std::string& p_path)
{
    const int width = p_original.width();
    const int height = p_original.height();
    const int bits = p_original.bits_per_pixel();
    // Above 8 bits each plane holds 8 bits per pixel. Bytes per line are rounded up to whole bytes
    // and then to an even count: width 5 at 4 bits gives (20 + 7) / 8 = 3, then 4.
    const std::int64_t bitsPerPlane = bits > 8 ? 8 : bits;
    std::int64_t bytesPerLine = (width * bitsPerPlane + 7) / 8;
    bytesPerLine += bytesPerLine % 2;
    // Width 70000 at 8 bits gives 70000 bytes per line, above 0xFFFF, so that image is expected to
    // be refused.
    const bool fitsTheHeader = width <= 65536 && height <= 65536 && bytesPerLine <= 0xFFFF;
    try {
        p_original.save(p_path, bitmap::pcx_file);
    } catch (const bitmap::error& e) {
        if (fitsTheHeader || e.i_simpleMessage != "The image is too large to save as PCX.")
            fail("saving as PCX failed", describe(p_original) + ": " + e.i_simpleMessage);
        return;
    }
    if (!fitsTheHeader)
        fail("PCX saved an image too large for its header", describe(p_original));

    bitmap back;
    load_saved(back, p_path, "PCX");
    if (back.width() != width || back.height() != height || back.bits_per_pixel() != bits)
        fail("PCX changed the size or depth", describe(p_original) + " became " + describe(back));

    // Images above 8 bits have no palette. Every pixel's color is compared, then the raw bytes of
    // each row.
    if (bits > 8) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!(back.color_at(x, y) == p_original.color_at(x, y)))
                    fail("PCX changed a pixel's color", describe(p_original));
        // Every byte of every pixel travels in a plane, the unused ones included.
        const std::size_t rowBytes = static_cast<std::size_t>(width) * (bits / 8);
        // Only width times bytes per pixel is compared, leaving the row padding out: width 3 at 24
        // bits compares 9 bytes even when the stride is 12.
        for (int row = 0; row < height; ++row)
            if (std::memcmp(back.pixel_bytes() + static_cast<std::size_t>(row) * back.stride(),
                            p_original.pixel_bytes() + static_cast<std::size_t>(row) * p_original.stride(),
                            rowBytes) != 0)
                fail("PCX changed a pixel's bytes", describe(p_original));
        return;
    }

    // At 8 bits or fewer, each pixel must keep its index.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (back.index_at(x, y) != p_original.index_at(x, y))
                fail("PCX changed a pixel's index", describe(p_original));
    const RGBQUAD* before = p_original.rgbquad_palette();
    const RGBQUAD* after = back.rgbquad_palette();
    // When a 1-bit image's two entries are equal, the reloaded palette must be black then white
    // instead of the original colors.
    if (bits == 1 && same_rgb(before[0], before[1])) {
        const RGBQUAD black{0, 0, 0, 0};
        const RGBQUAD white{255, 255, 255, 0};
        if (!same_rgb(after[0], black) || !same_rgb(after[1], white))
            fail("a 1-bit PCX with an empty map is not black and white");
        return;
    }
    // Otherwise all 2^bits entries must match, for example 16 entries at 4 bits.
    for (int i = 0; i < (1 << bits); ++i)
        if (!same_rgb(before[i], after[i]))
            fail("PCX changed a palette entry", describe(p_original) + ", entry " + std::to_string(i));
}

}  // namespace

// The pixel cap is checked before anything is written. The scratch paths are static, so they are
// made once per process. An input that fails to load is not a finding, and loaded images above
// 2^14 pixels get no round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* p_data, std::size_t p_size)
{
    if (vendrix_fuzz::beyond_pixel_cap(p_data, p_size))
        return 0;
    static const std::string input = vendrix_fuzz::scratch_path("roundtrip");
    static const std::string bmpPath = vendrix_fuzz::scratch_path("roundtrip.bmp");
    static const std::string pcxPath = vendrix_fuzz::scratch_path("roundtrip.pcx");
    vendrix_fuzz::write_input(input, p_data, p_size);

    bitmap original;
    try {
        original.create_load(input);
    } catch (const bitmap::error&) {
        return 0;
    }
    // The product is taken in 64 bits, so a 65536 x 65536 image cannot overflow int.
    if (static_cast<std::uint64_t>(original.width()) * static_cast<std::uint64_t>(original.height()) >
        MAX_ROUND_TRIP_PIXELS)
        return 0;
    check_bmp(original, bmpPath);
    check_pcx(original, pcxPath);
    return 0;
}
