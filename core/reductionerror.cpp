// Measures a reduced image against its source.
#include "reductionerror.h"

#include <cmath>
#include <limits>

#include "sourcepixels.h"
#include "tilesetbitmap.h"

namespace vendrix {

double reductionerror::psnr() const
{
    // Also covers zero pixels compared, where the error is zero too, so the division below never
    // sees zero.
    if (i_squaredError == 0)
        return std::numeric_limits<double>::infinity();
    // The mean is per channel: two pixels each off by 3 in red give 18 / 6 = 3, so PSNR is
    // 10·log10(65025 / 3), about 43.4 dB.
    const double meanSquared = double(i_squaredError) / (3.0 * double(i_pixels));
    return 10.0 * std::log10(255.0 * 255.0 / meanSquared);
}

double reductionerror::mean_distance() const
{
    return i_pixels == 0 ? 0.0 : i_distanceSum / double(i_pixels);
}

double reductionerror::largest_distance() const
{
    // Zero when no pixel was compared.
    return std::sqrt(double(i_largestSquaredError));
}

reductionerror measure_reduction(const bitmap& p_source, const bitmap& p_result)
{
    reductionerror result;
    // Alpha is read only from a 32-bit source with alpha, at byte 3 of each 4-byte pixel, and only
    // when the result keeps a transparent entry.
    const bool skipTransparent =
        p_result.transparent_index() >= 0 && p_source.bits_per_pixel() == 32 && p_source.has_alpha();
    const RGBQUAD* const table = p_result.rgbquad_palette();
    const std::size_t sourceStride = static_cast<std::size_t>(p_source.stride());
    const std::size_t resultStride = static_cast<std::size_t>(p_result.stride());
    // Indexed by the result's byte, so any value 0 to 255 fits.
    bool used[256] = {};
    visit_source_pixels(
        p_source, [&](int p_row, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
            if (skipTransparent &&
                p_source.pixel_bytes()[static_cast<std::size_t>(p_row) * sourceStride + 4 * std::size_t(p_x) + 3] <
                    tilesetbitmap::TRANSPARENT_BELOW)
                return true;
            const int entry = p_result.pixel_bytes()[static_cast<std::size_t>(p_row) * resultStride + std::size_t(p_x)];
            used[entry] = true;
            const int dr = int(table[entry].rgbRed) - p_red;
            const int dg = int(table[entry].rgbGreen) - p_green;
            const int db = int(table[entry].rgbBlue) - p_blue;
            const int squared = dr * dr + dg * dg + db * db;
            ++result.i_pixels;
            result.i_squaredError += squared;
            // A red and green offset of 3 and 4 gives squared 25 and distance 5.
            result.i_distanceSum += std::sqrt(double(squared));
            if (squared > result.i_largestSquaredError)
                result.i_largestSquaredError = squared;
            return true;
        });
    // Only compared pixels mark entries, so skipped transparent pixels leave the transparent entry
    // uncounted.
    for (bool entryUsed : used)
        result.i_entriesUsed += entryUsed ? 1 : 0;
    return result;
}

}  // namespace vendrix
