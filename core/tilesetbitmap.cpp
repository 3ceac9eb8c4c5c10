// The result of a color reduction and the reduction pipeline.
#include "tilesetbitmap.h"

#include "indexingdata.h"
#include "indexpipeline.h"
#include "itos.h"

namespace vendrix {

void tilesetbitmap::create_indexed(const bitmap& p_src, progressmonitor* p_progressMonitor)
{
    const int depth = p_src.bits_per_pixel();
    if (depth != 32 && depth != 24 && depth != 16 && depth != 8) {
        // clang-format off
        throw error(error::indexing_failed, "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.",
                    std::string("tilesetbitmap::create_indexed") + "\tSource bitmap bits per pixel is unsupported.\n" +
                        "\tSource bitmap must be at either 32, 24, 16, or 8 bits per pixel.\n" +
                        "\tSource bits per pixel: " + itos(depth) + "\n" + "\tUnable to create.\n");
        // clang-format on
    }
    if (&p_src == this) {
        // Reducing this image into itself: read from a copy, since the result replaces the
        // pixels and the color table that the source reading depends on.
        bitmap sourceCopy;
        try {
            sourceCopy.create_copy(p_src);
        } catch (const bitmap::error& caught) {
            // clang-format off
            throw error(error::indexing_failed, caught.i_simpleMessage,
                        "tilesetbitmap::create_indexed\n" + caught.i_debugMessage);
            // clang-format on
        }
        create_indexed(sourceCopy, p_progressMonitor);
        return;
    }

    indexingdata data(p_progressMonitor, &p_src, this, &i_palette);
    index_reduce(data);
}

}  // namespace vendrix
