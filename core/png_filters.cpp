// PNG row filters: undoing them when reading (with SSE2 copies for 3- and 4-byte pixels), choosing
// and applying them when writing.
#include "png_filters.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vendrix {

namespace {

// The predictor of the Paeth filter: whichever of left, above and upper left is nearest to
// left + above - upper left, in that order on ties.
inline std::uint8_t paeth(int p_left, int p_above, int p_upperLeft)
{
    const int toLeft = std::abs(p_above - p_upperLeft);
    const int toAbove = std::abs(p_left - p_upperLeft);
    const int toUpperLeft = std::abs(p_left + p_above - 2 * p_upperLeft);
    if (toLeft <= toAbove && toLeft <= toUpperLeft)
        return static_cast<std::uint8_t>(p_left);
    return static_cast<std::uint8_t>(toAbove <= toUpperLeft ? p_above : p_upperLeft);
}

#if defined(__SSE2__)
// One pixel of 3 or 4 bytes, widened to 16-bit lanes, and back. The bytes are put together in a
// register: through memory, narrow stores followed by a wide load would stall every pixel.
template <std::size_t PIXEL>
inline __m128i load_pixel(const std::uint8_t* p_at)
{
    std::uint32_t value = std::uint32_t(p_at[0]) | std::uint32_t(p_at[1]) << 8 | std::uint32_t(p_at[2]) << 16;
    if constexpr (PIXEL == 4)
        value |= std::uint32_t(p_at[3]) << 24;
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(value)), _mm_setzero_si128());
}

template <std::size_t PIXEL>
inline void store_pixel(std::uint8_t* p_at, __m128i p_lanes)
{
    const auto value = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p_lanes, p_lanes)));
    for (std::size_t i = 0; i < PIXEL; ++i)
        p_at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline __m128i abs16(__m128i p_value)
{
    return _mm_max_epi16(p_value, _mm_sub_epi16(_mm_setzero_si128(), p_value));
}

// Sub, Average and Paeth carry from one pixel to the next, so they go a pixel at a time, all of
// its bytes at once. The row holds whole pixels.
template <std::size_t PIXEL>
void unfilter_pixels_sse2(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_length)
{
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    __m128i upperLeft = _mm_setzero_si128();
    for (std::size_t i = 0; i + PIXEL <= p_length; i += PIXEL) {
        const __m128i value = load_pixel<PIXEL>(p_row + i);
        if (p_filter == png_filter_sub) {
            left = _mm_and_si128(_mm_add_epi16(value, left), low);
        } else if (p_filter == png_filter_average) {
            const __m128i above = load_pixel<PIXEL>(p_above + i);
            left = _mm_and_si128(_mm_add_epi16(value, _mm_srli_epi16(_mm_add_epi16(left, above), 1)), low);
        } else {
            const __m128i above = load_pixel<PIXEL>(p_above + i);
            const __m128i fromUpperLeftAbove = _mm_sub_epi16(above, upperLeft);
            const __m128i fromUpperLeftLeft = _mm_sub_epi16(left, upperLeft);
            const __m128i toLeft = abs16(fromUpperLeftAbove);
            const __m128i toAbove = abs16(fromUpperLeftLeft);
            const __m128i toUpperLeft = abs16(_mm_add_epi16(fromUpperLeftAbove, fromUpperLeftLeft));
            const __m128i nearest = _mm_min_epi16(toLeft, _mm_min_epi16(toAbove, toUpperLeft));
            const __m128i pickLeft = _mm_cmpeq_epi16(toLeft, nearest);
            const __m128i pickAbove = _mm_andnot_si128(pickLeft, _mm_cmpeq_epi16(toAbove, nearest));
            const __m128i pickUpperLeft = _mm_andnot_si128(_mm_or_si128(pickLeft, pickAbove), _mm_set1_epi16(-1));
            const __m128i predictor =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(pickLeft, left), _mm_and_si128(pickAbove, above)),
                             _mm_and_si128(pickUpperLeft, upperLeft));
            left = _mm_and_si128(_mm_add_epi16(value, predictor), low);
            upperLeft = above;
        }
        store_pixel<PIXEL>(p_row + i, left);
    }
}
#endif

}  // namespace

bool unfilter_png_row_plain(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above,
                            std::size_t p_length, std::size_t p_pixelBytes)
{
    const std::size_t first = p_pixelBytes < p_length ? p_pixelBytes : p_length;
    switch (p_filter) {
    case png_filter_none: return true;
    case png_filter_sub:
        for (std::size_t i = p_pixelBytes; i < p_length; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + p_row[i - p_pixelBytes]);
        return true;
    case png_filter_up:
        for (std::size_t i = 0; i < p_length; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + p_above[i]);
        return true;
    case png_filter_average:
        for (std::size_t i = 0; i < first; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + (p_above[i] >> 1));
        for (std::size_t i = first; i < p_length; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + ((p_row[i - p_pixelBytes] + p_above[i]) >> 1));
        return true;
    case png_filter_paeth:
        for (std::size_t i = 0; i < first; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + p_above[i]);
        for (std::size_t i = first; i < p_length; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] +
                                                 paeth(p_row[i - p_pixelBytes], p_above[i], p_above[i - p_pixelBytes]));
        return true;
    default: return false;
    }
}

bool unfilter_png_row(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_length,
                      std::size_t p_pixelBytes)
{
#if defined(__SSE2__)
    if (p_filter == png_filter_sub || p_filter == png_filter_average || p_filter == png_filter_paeth) {
        if (p_pixelBytes == 3) {
            unfilter_pixels_sse2<3>(p_filter, p_row, p_above, p_length);
            return true;
        }
        if (p_pixelBytes == 4) {
            unfilter_pixels_sse2<4>(p_filter, p_row, p_above, p_length);
            return true;
        }
    }
#endif
    return unfilter_png_row_plain(p_filter, p_row, p_above, p_length, p_pixelBytes);
}

void filter_png_row(std::uint8_t p_filter, const std::uint8_t* p_row, const std::uint8_t* p_above, std::uint8_t* p_out,
                    std::size_t p_length, std::size_t p_pixelBytes)
{
    for (std::size_t i = 0; i < p_length; ++i) {
        const int left = i >= p_pixelBytes ? p_row[i - p_pixelBytes] : 0;
        const int upperLeft = i >= p_pixelBytes ? p_above[i - p_pixelBytes] : 0;
        int predictor = 0;
        switch (p_filter) {
        case png_filter_sub: predictor = left; break;
        case png_filter_up: predictor = p_above[i]; break;
        case png_filter_average: predictor = (left + p_above[i]) >> 1; break;
        case png_filter_paeth: predictor = paeth(left, p_above[i], upperLeft); break;
        default: break;
        }
        p_out[i] = static_cast<std::uint8_t>(p_row[i] - predictor);
    }
}

std::uint8_t choose_png_filter(const std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_length,
                               std::size_t p_pixelBytes, std::uint8_t* p_scratch)
{
    std::uint8_t best = png_filter_none;
    std::uint64_t bestSum = UINT64_MAX;
    for (std::uint8_t filter = png_filter_none; filter <= png_filter_paeth; ++filter) {
        filter_png_row(filter, p_row, p_above, p_scratch, p_length, p_pixelBytes);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < p_length; ++i)
            sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(p_scratch[i]))));
        if (sum < bestSum) {
            bestSum = sum;
            best = filter;
        }
    }
    return best;
}

}  // namespace vendrix
