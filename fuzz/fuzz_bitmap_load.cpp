// Fuzz target: bitmap::create_load on any bytes (BMP, PCX and PNG through the content dispatch).
// A load either throws bitmap::error and leaves the bitmap empty, or gives a bitmap whose
// header and pixel access are consistent; a reduction request loads the same pixels (widened to
// 8 bits for a 1- or 4-bit PNG) or fails with the same messages. Under libFuzzer, images beyond
// the pixel cap of fuzz_input.h are skipped before loading.
#include <cstring>
#include <string>

#include "bitmap.h"
#include "fuzz_input.h"
#include "imagefiletype.h"
#include "reductionrequest.h"

using vendrix::bitmap;
using vendrix_fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* p_data, std::size_t p_size)
{
    if (vendrix_fuzz::beyond_pixel_cap(p_data, p_size))
        return 0;
    static const std::string path = vendrix_fuzz::scratch_path("load");
    vendrix_fuzz::write_input(path, p_data, p_size);

    vendrix::reductionrequest request;
    request.i_sources.push_back({path, nullptr, false});
    std::string requestError;
    try {
        request.load_sources(nullptr);
    } catch (const vendrix::reductionrequest::error& e) {
        if (e.i_source != 0 || e.i_file != path)
            fail("a request's load error names another source", e.i_file);
        requestError = e.i_simpleMessage + e.i_debugMessage;
    }

    bitmap image;
    try {
        image.create_load(path);
    } catch (const bitmap::error& e) {
        if (image.is_created() || image.pixel_bytes() != nullptr || image.windows_bitmap() != nullptr)
            fail("a failed load left a created bitmap", e.i_simpleMessage);
        if (e.i_simpleMessage.empty() || e.i_debugMessage.empty())
            fail("an error without a message");
        if (requestError != e.i_simpleMessage + e.i_debugMessage)
            fail("a request's load did not fail as loading did", e.i_simpleMessage);
        return 0;
    }
    if (!requestError.empty())
        fail("a request's load failed where loading did not", requestError);
    bitmap widened(image);
    if (widened.bits_per_pixel() < 8 && vendrix::image_file_type_of(path) == bitmap::png_file)
        vendrix::widen_to_8_bits(widened);
    const bitmap& requested = request.source(0);
    if (requested.width() != widened.width() || requested.height() != widened.height() ||
        requested.bits_per_pixel() != widened.bits_per_pixel() ||
        std::memcmp(requested.pixel_bytes(), widened.pixel_bytes(),
                    static_cast<std::size_t>(widened.stride()) * static_cast<std::size_t>(widened.height())) != 0)
        fail("a request loaded other pixels than loading");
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
