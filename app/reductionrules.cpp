// The reduction that Reduce Colors runs.
#include "reductionrules.h"

#include <cstring>

#include "tilesetbitmap.h"

namespace vendrix_win {

const char* const OPAQUE_TRANSPARENCY_NOTE =
    "The source has transparent pixels; they are reduced by their colors as if opaque.\n"
    "To keep them transparent, choose their entry with Options > Transparent Pixels.\n";

void widen_to_8_bits(vendrix::bitmap& p_image)
{
    const int bits = p_image.bits_per_pixel();
    vendrix::bitmap wide;
    wide.create(p_image.width(), p_image.height(), 8);
    std::memcpy(wide.rgbquad_palette(), p_image.rgbquad_palette(), sizeof(vendrix::RGBQUAD) << bits);
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    for (int row = 0; row < p_image.height(); ++row) {
        const std::uint8_t* in = p_image.pixel_bytes() + static_cast<std::size_t>(row) * p_image.stride();
        std::uint8_t* out = wide.pixel_bytes() + static_cast<std::size_t>(row) * wide.stride();
        for (int x = 0; x < p_image.width(); ++x)
            out[x] = static_cast<std::uint8_t>((in[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask);
    }
    p_image = wide;
}

colorreductionthread::reducer window_reducer(int p_transparentEntry, bool p_pngSource)
{
    return [p_transparentEntry, p_pngSource](vendrix::tilesetbitmap& p_final, const vendrix::bitmap& p_source,
                                             vendrix::progressmonitor* p_progressMonitor) {
        const vendrix::bitmap* source = &p_source;
        vendrix::bitmap wide;
        if (p_pngSource && p_source.is_created() && p_source.bits_per_pixel() < 8) {
            try {
                wide.create_copy(p_source);
                widen_to_8_bits(wide);
            } catch (const vendrix::bitmap::error& caught) {
                throw vendrix::tilesetbitmap::error(vendrix::tilesetbitmap::error::indexing_failed,
                                                    caught.i_simpleMessage, "window_reducer\n" + caught.i_debugMessage);
            }
            source = &wide;
        }
        if (p_transparentEntry >= 0) {
            p_final.create_indexed_transparent(*source, p_transparentEntry, p_progressMonitor);
            return;
        }
        if (vendrix::tilesetbitmap::has_transparent_pixels(*source) && p_progressMonitor != nullptr)
            p_progressMonitor->add_message(OPAQUE_TRANSPARENCY_NOTE);
        p_final.create_indexed(*source, p_progressMonitor);
    };
}

}  // namespace vendrix_win
