// PNG row filters: undoing them when reading (with SSE2 copies for 3- and 4-byte pixels, two Paeth
// rows at once), choosing and applying them when writing.
#include "png_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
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

#if defined(__SSE2__) && defined(__x86_64__)
// One pixel of 3 or 4 bytes as a 32-bit value, and back. The bytes are read and written one
// pixel exactly: the bytes around it may belong to a part of the row another thread is undoing.
template <std::size_t PIXEL>
inline std::uint32_t read_pixel(const std::uint8_t* p_at)
{
    std::uint32_t value = std::uint32_t(p_at[0]) | std::uint32_t(p_at[1]) << 8 | std::uint32_t(p_at[2]) << 16;
    if constexpr (PIXEL == 4)
        value |= std::uint32_t(p_at[3]) << 24;
    return value;
}

template <std::size_t PIXEL>
inline void write_pixel(std::uint8_t* p_at, std::uint32_t p_value)
{
    for (std::size_t i = 0; i < PIXEL; ++i)
        p_at[i] = static_cast<std::uint8_t>(p_value >> (8 * i));
}

// A pixel widened to 16-bit lanes (the low four), and two pixels of two rows (the low and the
// high four). The bytes are put together in a register: through memory, narrow stores followed
// by a wide load would stall every pixel.
template <std::size_t PIXEL>
inline __m128i load_pixel(const std::uint8_t* p_at)
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(read_pixel<PIXEL>(p_at))), _mm_setzero_si128());
}

template <std::size_t PIXEL>
inline __m128i load_pixels(std::uint32_t p_low, std::uint32_t p_high)
{
    const auto both = static_cast<long long>(std::uint64_t(p_high) << 32 | p_low);
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(both), _mm_setzero_si128());
}

inline std::uint64_t narrow_pixels(__m128i p_lanes)
{
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(p_lanes, p_lanes)));
}

inline __m128i abs16(__m128i p_value)
{
    return _mm_max_epi16(p_value, _mm_sub_epi16(_mm_setzero_si128(), p_value));
}

// p_value plus the Paeth predictor, in every lane: the lanes hold bytes (the high byte zero), so
// an addition of bytes wraps as the filter does. The predictor is left when its distance
// |above - upper left| is no larger than the other two, else above when |left - upper left| is no
// larger than |left + above - 2 upper left|, else upper left; the steps that wait for left are few.
inline __m128i add_paeth(__m128i p_value, __m128i p_left, __m128i p_above, __m128i p_upperLeft)
{
    const __m128i aboveOff = _mm_sub_epi16(p_above, p_upperLeft);
    const __m128i toLeft = abs16(aboveOff);
    const __m128i leftOff = _mm_sub_epi16(p_left, p_upperLeft);
    const __m128i toAbove = abs16(leftOff);
    const __m128i toUpperLeft = abs16(_mm_add_epi16(leftOff, aboveOff));
    const __m128i upperLeftNearer = _mm_cmpgt_epi16(toAbove, toUpperLeft);
    const __m128i aboveOrUpperLeft =
        _mm_or_si128(_mm_and_si128(upperLeftNearer, p_upperLeft), _mm_andnot_si128(upperLeftNearer, p_above));
    const __m128i leftFarther = _mm_cmpgt_epi16(toLeft, _mm_min_epi16(toAbove, toUpperLeft));
    const __m128i predictor =
        _mm_or_si128(_mm_and_si128(leftFarther, aboveOrUpperLeft), _mm_andnot_si128(leftFarther, p_left));
    return _mm_add_epi8(p_value, predictor);
}

// Sub, Average and Paeth carry from one pixel to the next, so they go a pixel at a time, all of
// its bytes at once, over the whole pixels from p_from up to p_to; the pixel before p_from, if
// any, is done already.
template <std::size_t PIXEL>
void unfilter_pixels_sse2(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_from,
                          std::size_t p_to)
{
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i left = p_from >= PIXEL ? load_pixel<PIXEL>(p_row + p_from - PIXEL) : _mm_setzero_si128();
    __m128i upperLeft = p_from >= PIXEL ? load_pixel<PIXEL>(p_above + p_from - PIXEL) : _mm_setzero_si128();
    for (std::size_t i = p_from; i + PIXEL <= p_to; i += PIXEL) {
        const __m128i value = load_pixel<PIXEL>(p_row + i);
        if (p_filter == png_filter_sub) {
            left = _mm_add_epi8(value, left);
        } else if (p_filter == png_filter_average) {
            const __m128i above = load_pixel<PIXEL>(p_above + i);
            left = _mm_and_si128(_mm_add_epi16(value, _mm_srli_epi16(_mm_add_epi16(left, above), 1)), low);
        } else {
            const __m128i above = load_pixel<PIXEL>(p_above + i);
            left = add_paeth(value, left, above, upperLeft);
            upperLeft = above;
        }
        write_pixel<PIXEL>(p_row + i, static_cast<std::uint32_t>(narrow_pixels(left)));
    }
}

// Two rows with Paeth at once, the second (whose row above is the first) one pixel behind: the
// first row's pixel at x sits in the low lanes, the second row's at x - 1 in the high lanes. The
// second row's above and upper left are the first row's two previous results, so the two chains
// of pixels share every instruction and wait for each other only one step back.
template <std::size_t PIXEL>
void unfilter_paeth_pair_sse2(std::uint8_t* p_first, std::uint8_t* p_second, const std::uint8_t* p_above,
                              std::size_t p_from, std::size_t p_to)
{
    if (p_to < p_from + PIXEL)
        return;
    // The step before the loop: the first row's pixel at p_from; the high lanes carry the second
    // row's pixel before p_from (done, or zero at the row's start) through unchanged.
    const bool inside = p_from >= PIXEL;
    const std::uint32_t firstLeft = inside ? read_pixel<PIXEL>(p_first + p_from - PIXEL) : 0;
    const std::uint32_t secondLeft = inside ? read_pixel<PIXEL>(p_second + p_from - PIXEL) : 0;
    const std::uint32_t aboveLeft = inside ? read_pixel<PIXEL>(p_above + p_from - PIXEL) : 0;
    __m128i above = load_pixels<PIXEL>(read_pixel<PIXEL>(p_above + p_from), firstLeft);
    __m128i left = load_pixels<PIXEL>(firstLeft, secondLeft);
    const __m128i firstValue = load_pixels<PIXEL>(read_pixel<PIXEL>(p_first + p_from), 0);
    const __m128i lowLanes = _mm_set_epi32(0, 0, -1, -1);
    left = _mm_or_si128(_mm_and_si128(lowLanes, add_paeth(firstValue, left, above, load_pixels<PIXEL>(aboveLeft, 0))),
                        _mm_andnot_si128(lowLanes, left));
    std::uint64_t made = narrow_pixels(left);
    write_pixel<PIXEL>(p_first + p_from, static_cast<std::uint32_t>(made));
    std::size_t x = p_from + PIXEL;
    for (; x + PIXEL <= p_to; x += PIXEL) {
        const __m128i upperLeft = above;
        // Above the second row's pixel is the first row's result of the step before.
        above = _mm_unpacklo_epi64(load_pixel<PIXEL>(p_above + x), left);
        const __m128i value =
            load_pixels<PIXEL>(read_pixel<PIXEL>(p_first + x), read_pixel<PIXEL>(p_second + x - PIXEL));
        left = add_paeth(value, left, above, upperLeft);
        made = narrow_pixels(left);
        write_pixel<PIXEL>(p_first + x, static_cast<std::uint32_t>(made));
        write_pixel<PIXEL>(p_second + x - PIXEL, static_cast<std::uint32_t>(made >> 32));
    }
    // The step after the loop: the second row's last pixel.
    const __m128i upperLeft = above;
    above = _mm_unpacklo_epi64(_mm_setzero_si128(), left);
    const __m128i value = load_pixels<PIXEL>(0, read_pixel<PIXEL>(p_second + x - PIXEL));
    made = narrow_pixels(add_paeth(value, left, above, upperLeft));
    write_pixel<PIXEL>(p_second + x - PIXEL, static_cast<std::uint32_t>(made >> 32));
}

// Four rows with Paeth at once, in two registers of two rows each, every row a pixel behind the
// one before: step k undoes the first row's pixel k, the second's k - 1, the third's k - 2 and
// the fourth's k - 3. The second register's rows take their above from the first register's
// results of the step before, so the two registers' chains are independent within a step and
// the processor runs them side by side. In the first and last three steps some lanes have no
// pixel: they keep their value (the pixel before the span, or zero), which is what the lanes
// after them read as upper left.
template <std::size_t PIXEL>
void unfilter_paeth_four_sse2(std::uint8_t* const* p_rows, const std::uint8_t* p_above, std::size_t p_from,
                              std::size_t p_to)
{
    const std::size_t count = (p_to - p_from) / PIXEL;
    if (count == 0)
        return;
    std::uint8_t* const row0 = p_rows[0];
    std::uint8_t* const row1 = p_rows[1];
    std::uint8_t* const row2 = p_rows[2];
    std::uint8_t* const row3 = p_rows[3];
    auto before = [&](const std::uint8_t* p_row) {
        return p_from >= PIXEL ? read_pixel<PIXEL>(p_row + p_from - PIXEL) : 0u;
    };
    __m128i first = load_pixels<PIXEL>(before(row0), before(row1));
    __m128i second = load_pixels<PIXEL>(before(row2), before(row3));
    __m128i firstAbove = load_pixels<PIXEL>(before(p_above), 0);
    __m128i secondAbove = _mm_setzero_si128();
    auto at = [&](std::size_t p_pixel) { return p_from + p_pixel * PIXEL; };
    // A step at the edges, where some lanes have no pixel.
    auto edge_step = [&](std::size_t p_step) {
        const bool active0 = p_step < count;
        const bool active1 = p_step >= 1 && p_step <= count;
        const bool active2 = p_step >= 2 && p_step <= count + 1;
        const bool active3 = p_step >= 3 && p_step <= count + 2;
        const __m128i firstUpperLeft = firstAbove;
        const __m128i secondUpperLeft = secondAbove;
        firstAbove =
            _mm_unpacklo_epi64(load_pixels<PIXEL>(active0 ? read_pixel<PIXEL>(p_above + at(p_step)) : 0, 0), first);
        secondAbove = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(first), _mm_castsi128_pd(second), 1));
        const __m128i firstValue = load_pixels<PIXEL>(active0 ? read_pixel<PIXEL>(row0 + at(p_step)) : 0,
                                                      active1 ? read_pixel<PIXEL>(row1 + at(p_step - 1)) : 0);
        const __m128i secondValue = load_pixels<PIXEL>(active2 ? read_pixel<PIXEL>(row2 + at(p_step - 2)) : 0,
                                                       active3 ? read_pixel<PIXEL>(row3 + at(p_step - 3)) : 0);
        const __m128i firstMade = add_paeth(firstValue, first, firstAbove, firstUpperLeft);
        const __m128i secondMade = add_paeth(secondValue, second, secondAbove, secondUpperLeft);
        const __m128i firstKeep = _mm_set_epi32(active1 ? 0 : -1, active1 ? 0 : -1, active0 ? 0 : -1, active0 ? 0 : -1);
        const __m128i secondKeep =
            _mm_set_epi32(active3 ? 0 : -1, active3 ? 0 : -1, active2 ? 0 : -1, active2 ? 0 : -1);
        first = _mm_or_si128(_mm_and_si128(firstKeep, first), _mm_andnot_si128(firstKeep, firstMade));
        second = _mm_or_si128(_mm_and_si128(secondKeep, second), _mm_andnot_si128(secondKeep, secondMade));
        const std::uint64_t firstPixels = narrow_pixels(first);
        const std::uint64_t secondPixels = narrow_pixels(second);
        if (active0)
            write_pixel<PIXEL>(row0 + at(p_step), static_cast<std::uint32_t>(firstPixels));
        if (active1)
            write_pixel<PIXEL>(row1 + at(p_step - 1), static_cast<std::uint32_t>(firstPixels >> 32));
        if (active2)
            write_pixel<PIXEL>(row2 + at(p_step - 2), static_cast<std::uint32_t>(secondPixels));
        if (active3)
            write_pixel<PIXEL>(row3 + at(p_step - 3), static_cast<std::uint32_t>(secondPixels >> 32));
    };
    std::size_t step = 0;
    for (; step < 3; ++step)
        edge_step(step);
    for (; step < count; ++step) {
        const std::size_t x = at(step);
        const __m128i firstUpperLeft = firstAbove;
        const __m128i secondUpperLeft = secondAbove;
        firstAbove = _mm_unpacklo_epi64(load_pixel<PIXEL>(p_above + x), first);
        secondAbove = _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(first), _mm_castsi128_pd(second), 1));
        const __m128i firstValue = load_pixels<PIXEL>(read_pixel<PIXEL>(row0 + x), read_pixel<PIXEL>(row1 + x - PIXEL));
        const __m128i secondValue =
            load_pixels<PIXEL>(read_pixel<PIXEL>(row2 + x - 2 * PIXEL), read_pixel<PIXEL>(row3 + x - 3 * PIXEL));
        first = add_paeth(firstValue, first, firstAbove, firstUpperLeft);
        second = add_paeth(secondValue, second, secondAbove, secondUpperLeft);
        const std::uint64_t firstPixels = narrow_pixels(first);
        const std::uint64_t secondPixels = narrow_pixels(second);
        write_pixel<PIXEL>(row0 + x, static_cast<std::uint32_t>(firstPixels));
        write_pixel<PIXEL>(row1 + x - PIXEL, static_cast<std::uint32_t>(firstPixels >> 32));
        write_pixel<PIXEL>(row2 + x - 2 * PIXEL, static_cast<std::uint32_t>(secondPixels));
        write_pixel<PIXEL>(row3 + x - 3 * PIXEL, static_cast<std::uint32_t>(secondPixels >> 32));
    }
    for (step = std::max<std::size_t>(step, 3); step < count + 3; ++step)
        edge_step(step);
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

bool unfilter_png_span(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_from,
                       std::size_t p_to, std::size_t p_pixelBytes)
{
    if (p_filter > png_filter_paeth)
        return false;
#if defined(__SSE2__) && defined(__x86_64__)
    if (p_filter != png_filter_none && p_filter != png_filter_up) {
        if (p_pixelBytes == 3) {
            unfilter_pixels_sse2<3>(p_filter, p_row, p_above, p_from, p_to);
            return true;
        }
        if (p_pixelBytes == 4) {
            unfilter_pixels_sse2<4>(p_filter, p_row, p_above, p_from, p_to);
            return true;
        }
    }
#endif
    // A byte at a time; the compiler vectorises Up.
    const std::size_t bytes = p_pixelBytes;
    switch (p_filter) {
    case png_filter_sub:
        for (std::size_t i = std::max(p_from, bytes); i < p_to; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + p_row[i - bytes]);
        break;
    case png_filter_up:
        for (std::size_t i = p_from; i < p_to; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + p_above[i]);
        break;
    case png_filter_average:
        for (std::size_t i = p_from; i < p_to; ++i)
            p_row[i] = static_cast<std::uint8_t>(p_row[i] + (((i >= bytes ? p_row[i - bytes] : 0) + p_above[i]) >> 1));
        break;
    case png_filter_paeth:
        for (std::size_t i = p_from; i < p_to; ++i)
            p_row[i] = static_cast<std::uint8_t>(
                p_row[i] + (i >= bytes ? paeth(p_row[i - bytes], p_above[i], p_above[i - bytes]) : p_above[i]));
        break;
    default: break;
    }
    return true;
}

void unfilter_png_paeth_four(std::uint8_t* const* p_rows, const std::uint8_t* p_above, std::size_t p_from,
                             std::size_t p_to, std::size_t p_pixelBytes)
{
#if defined(__SSE2__) && defined(__x86_64__)
    if (p_pixelBytes == 3) {
        unfilter_paeth_four_sse2<3>(p_rows, p_above, p_from, p_to);
        return;
    }
    if (p_pixelBytes == 4) {
        unfilter_paeth_four_sse2<4>(p_rows, p_above, p_from, p_to);
        return;
    }
#endif
    const std::uint8_t* above = p_above;
    for (int k = 0; k < 4; ++k) {
        unfilter_png_span(png_filter_paeth, p_rows[k], above, p_from, p_to, p_pixelBytes);
        above = p_rows[k];
    }
}

bool unfilter_png_row(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_length,
                      std::size_t p_pixelBytes)
{
    return unfilter_png_span(p_filter, p_row, p_above, 0, p_length, p_pixelBytes);
}

void unfilter_png_paeth_pair(std::uint8_t* p_first, std::uint8_t* p_second, const std::uint8_t* p_above,
                             std::size_t p_from, std::size_t p_to, std::size_t p_pixelBytes)
{
#if defined(__SSE2__) && defined(__x86_64__)
    if (p_pixelBytes == 3) {
        unfilter_paeth_pair_sse2<3>(p_first, p_second, p_above, p_from, p_to);
        return;
    }
    if (p_pixelBytes == 4) {
        unfilter_paeth_pair_sse2<4>(p_first, p_second, p_above, p_from, p_to);
        return;
    }
#endif
    unfilter_png_span(png_filter_paeth, p_first, p_above, p_from, p_to, p_pixelBytes);
    unfilter_png_span(png_filter_paeth, p_second, p_first, p_from, p_to, p_pixelBytes);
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
