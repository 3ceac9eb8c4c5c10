// Fuzz target: bitmap::create_load on any bytes (BMP and PCX through the content dispatch).
// A load either throws bitmap::error and leaves the bitmap empty, or gives a bitmap whose
// header and pixel access are consistent. Under libFuzzer, images beyond the pixel cap of
// fuzz_input.h are skipped before loading.
#include <string>

#include "bitmap.h"
#include "fuzz_input.h"

using vendrix::bitmap;
using vendrix_fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* p_data, std::size_t p_size)
{
    if (vendrix_fuzz::beyond_pixel_cap(p_data, p_size))
        return 0;
    static const std::string path = vendrix_fuzz::scratch_path("load");
    vendrix_fuzz::write_input(path, p_data, p_size);

    bitmap image;
    try {
        image.create_load(path);
    } catch (const bitmap::error& e) {
        if (image.is_created() || image.pixel_bytes() != nullptr || image.windows_bitmap() != nullptr)
            fail("a failed load left a created bitmap", e.i_simpleMessage);
        if (e.i_simpleMessage.empty() || e.i_debugMessage.empty())
            fail("an error without a message");
        return 0;
    }
    const int width = image.width();
    const int height = image.height();
    const int bits = image.bits_per_pixel();
    if (!image.is_created() || width <= 0 || height <= 0 || image.pixel_bytes() == nullptr)
        fail("a loaded bitmap is not created", std::to_string(width) + "x" + std::to_string(height));
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        fail("a loaded bitmap has a bad depth", std::to_string(bits));
    if (image.info_header().biSize != 40)
        fail("a loaded bitmap keeps a header size other than 40");

    // The corners and the last byte of the pixel array must be readable (ASan checks the bounds).
    const int xs[] = {0, width - 1};
    const int ys[] = {0, height - 1};
    for (int x : xs)
        for (int y : ys) {
            image.color_at(x, y);
            if (bits <= 8 && image.index_at(x, y) >= (1 << bits))
                fail("an index beyond the palette");
        }
    const std::size_t arrayBytes = static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(height);
    volatile std::uint8_t last = image.pixel_bytes()[arrayBytes - 1];
    (void)last;
    return 0;
}
