// Fuzz target: the PNG reader on any bytes that start with the PNG signature. The input is taken
// as the rest of a file after a valid signature, so every run reaches the chunk reader and the
// decoder. A load either throws bitmap::error and leaves the bitmap empty, or gives a bitmap
// whose depth and pixel access are consistent. The fast reader and the libspng reader must agree:
// the same message, or the same bitmap to the last byte.
#include <cstring>
#include <string>
#include <vector>

#include "bitmap.h"
#include "fuzz_input.h"
#include "png_reading.h"

using vendrix::bitmap;
using vendrix_fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* p_data, std::size_t p_size)
{
    static const std::string path = vendrix_fuzz::scratch_path("png");
    static const std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Inputs that carry their own signature (the corpus files) are used as they are.
    std::vector<std::uint8_t> file;
    if (p_size < 8 || std::memcmp(p_data, SIGNATURE, 8) != 0)
        file.assign(SIGNATURE, SIGNATURE + 8);
    file.insert(file.end(), p_data, p_data + p_size);
    vendrix_fuzz::write_input(path, file.data(), file.size());

    // The libspng reader first: its message, or its bitmap.
    vendrix::g_pngReader = vendrix::png_reader::libspng_only;
    bitmap plain;
    std::string plainMessage;
    try {
        plain.create_load(path);
    } catch (const bitmap::error& e) {
        plainMessage = e.i_simpleMessage;
    }
    vendrix::g_pngReader = vendrix::png_reader::fast_first;

    bitmap image;
    try {
        image.create_load(path);
    } catch (const bitmap::error& e) {
        if (image.is_created() || image.pixel_bytes() != nullptr)
            fail("a failed load left a created bitmap", e.i_simpleMessage);
        if (e.i_simpleMessage.empty() || e.i_debugMessage.find("bitmap::create_load_png\n") != 0)
            fail("a PNG error without its messages", e.i_simpleMessage);
        if (e.i_simpleMessage != plainMessage)
            fail("the fast reader's message differs from libspng's", e.i_simpleMessage + " / " + plainMessage);
        return 0;
    }
    if (!plainMessage.empty())
        fail("the fast reader loads what libspng refuses", plainMessage);
    if (plain.bits_per_pixel() != image.bits_per_pixel() || plain.width() != image.width() ||
        plain.height() != image.height() || plain.has_alpha() != image.has_alpha() ||
        std::memcmp(plain.pixel_bytes(), image.pixel_bytes(),
                    static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height())) != 0 ||
        (image.bits_per_pixel() <= 8 && std::memcmp(plain.rgbquad_palette(), image.rgbquad_palette(),
                                                    sizeof(vendrix::RGBQUAD) << image.bits_per_pixel()) != 0))
        fail("the fast reader's bitmap differs from libspng's");
    const int bits = image.bits_per_pixel();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        fail("a PNG loaded at a depth it never gives", std::to_string(bits));
    if (image.has_alpha() != (bits == 32))
        fail("alpha without 32 bits, or 32 bits without alpha");
    const int xs[] = {0, image.width() - 1};
    const int ys[] = {0, image.height() - 1};
    for (int x : xs)
        for (int y : ys) {
            image.color_at(x, y);
            if (bits <= 8 && image.index_at(x, y) >= (1 << bits))
                fail("an index beyond the palette");
        }
    const std::size_t arrayBytes = static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height());
    volatile std::uint8_t last = image.pixel_bytes()[arrayBytes - 1];
    (void)last;

    // What was read can be written again and reads back the same (small images only, to keep
    // the run fast).
    if (static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height()) > (1u << 14))
        return 0;
    const std::string out = vendrix_fuzz::scratch_path("png-out.png");
    image.save(out, bitmap::png_file);
    bitmap back;
    back.create_load(out);
    if (back.bits_per_pixel() != bits || back.width() != image.width() || back.height() != image.height())
        fail("a PNG written from a loaded PNG reads back differently");
    for (int x : xs)
        for (int y : ys)
            if (!(back.color_at(x, y) == image.color_at(x, y)))
                fail("a written pixel reads back with another color");
    return 0;
}
