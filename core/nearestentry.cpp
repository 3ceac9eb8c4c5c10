// A fast search for the nearest usable palette entry.
#include "nearestentry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vendrix {

nearestentry::nearestentry(const palette& p_palette) : i_cellStart(NUM_CELLS, 0), i_cellLength(NUM_CELLS, -1)
{
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (p_palette.is_unusable(i))
            continue;
        const color& c = p_palette.i_colors[i];
        i_usable.push_back(entry{c.i_red, c.i_green, c.i_blue, i});
    }
}

namespace {

// Smallest and largest squared distance along one channel from value p_value to the range
// [p_low, p_high].
void channel_range(int p_value, int p_low, int p_high, int& p_nearSq, int& p_farSq)
{
    const int near = p_value < p_low ? p_low - p_value : p_value > p_high ? p_value - p_high : 0;
    const int far = std::max(std::abs(p_value - p_low), std::abs(p_value - p_high));
    p_nearSq = near * near;
    p_farSq = far * far;
}

#if defined(VENDRIX_VECTOR_KERNELS)
// Writes the entry of each of p_count colors: the smallest key over the p_numCandidates
// candidates, formed as find forms it, a color in each of the vector's lanes. Inlined into each
// kernel.
typedef std::int32_t ints8 __attribute__((vector_size(32)));
typedef std::int32_t ints16 __attribute__((vector_size(64)));

template <typename Lanes>
VENDRIX_INLINE_INTO_KERNEL void smallest_keys(const color* p_colors, int p_count, const std::uint32_t* p_redGreen,
                                              const std::uint32_t* p_blue, const std::uint32_t* p_index,
                                              int p_numCandidates, std::uint8_t* p_entries)
{
    constexpr int LANES = sizeof(Lanes) / sizeof(std::int32_t);
    for (int first = 0; first < p_count; first += LANES) {
        Lanes red = {}, green = {}, blue = {};
        const int count = std::min(LANES, p_count - first);
        for (int lane = 0; lane < count; ++lane) {
            red[lane] = p_colors[first + lane].i_red;
            green[lane] = p_colors[first + lane].i_green;
            blue[lane] = p_colors[first + lane].i_blue;
        }
        Lanes best = {};
        best += INT_MAX;
        for (int k = 0; k < p_numCandidates; ++k) {
            const Lanes dRed = red - static_cast<std::int32_t>(p_redGreen[k] & 0xFFFFu);
            const Lanes dGreen = green - static_cast<std::int32_t>(p_redGreen[k] >> 16);
            const Lanes dBlue = blue - static_cast<std::int32_t>(p_blue[k]);
            const Lanes key =
                ((dRed * dRed + dGreen * dGreen + dBlue * dBlue) << 8) | static_cast<std::int32_t>(p_index[k]);
            best = key < best ? key : best;
        }
        for (int lane = 0; lane < count; ++lane)
            p_entries[first + lane] = static_cast<std::uint8_t>(best[lane] & 0xFF);
    }
}

VENDRIX_TARGET_AVX2 void smallest_keys_avx2(const color* p_colors, int p_count, const std::uint32_t* p_redGreen,
                                            const std::uint32_t* p_blue, const std::uint32_t* p_index,
                                            int p_numCandidates, std::uint8_t* p_entries)
{
    smallest_keys<ints8>(p_colors, p_count, p_redGreen, p_blue, p_index, p_numCandidates, p_entries);
}

VENDRIX_TARGET_AVX512 void smallest_keys_avx512(const color* p_colors, int p_count, const std::uint32_t* p_redGreen,
                                                const std::uint32_t* p_blue, const std::uint32_t* p_index,
                                                int p_numCandidates, std::uint8_t* p_entries)
{
    smallest_keys<ints16>(p_colors, p_count, p_redGreen, p_blue, p_index, p_numCandidates, p_entries);
}
#endif

}  // namespace

void nearestentry::build_cell(int p_cell)
{
    const int size = 1 << CELL_BITS;
    const int lowRed = (p_cell % CELLS_PER_CHANNEL) * size;
    const int lowGreen = (p_cell / CELLS_PER_CHANNEL % CELLS_PER_CHANNEL) * size;
    const int lowBlue = (p_cell / (CELLS_PER_CHANNEL * CELLS_PER_CHANNEL)) * size;

    // Every color of the cell has an entry within the smallest of the entries' farthest
    // distances; an entry whose nearest distance to the cell exceeds that can never win.
    std::vector<int> nearest(i_usable.size());
    int bound = INT_MAX;
    for (std::size_t k = 0; k < i_usable.size(); ++k) {
        const entry& e = i_usable[k];
        int nearR, farR, nearG, farG, nearB, farB;
        channel_range(e.i_red, lowRed, lowRed + size - 1, nearR, farR);
        channel_range(e.i_green, lowGreen, lowGreen + size - 1, nearG, farG);
        channel_range(e.i_blue, lowBlue, lowBlue + size - 1, nearB, farB);
        nearest[k] = nearR + nearG + nearB;
        bound = std::min(bound, farR + farG + farB);
    }
    i_cellStart[p_cell] = static_cast<std::int32_t>(i_candidateIndex.size());
    const auto append = [&](int p_red, int p_green, int p_blue, int p_index) {
        i_candidateRedGreen.push_back(static_cast<std::uint32_t>(p_red) | (static_cast<std::uint32_t>(p_green) << 16));
        i_candidateBlue.push_back(static_cast<std::uint32_t>(p_blue));
        i_candidateIndex.push_back(static_cast<std::uint32_t>(p_index));
    };
    for (std::size_t k = 0; k < i_usable.size(); ++k) {
        if (nearest[k] <= bound)
            append(i_usable[k].i_red, i_usable[k].i_green, i_usable[k].i_blue, i_usable[k].i_index);
    }
    // The filler lies at least 745 from every color along each channel: its key exceeds that
    // of any entry, and the largest key, 3 * 1000^2 * 256 + 255, still fits in 31 bits.
    while (i_candidateIndex.size() % CANDIDATE_GROUP != 0)
        append(FAR_AWAY, FAR_AWAY, FAR_AWAY, 0);
    i_cellLength[p_cell] = (static_cast<std::int32_t>(i_candidateIndex.size()) - i_cellStart[p_cell]) / CANDIDATE_GROUP;
}

int nearestentry::find(const color& p_color)
{
    if (i_usable.empty())
        return 0;
    const int cell = cell_of(p_color);
    if (i_cellLength[cell] < 0)
        build_cell(cell);
    const std::size_t start = static_cast<std::size_t>(i_cellStart[cell]);
    const int groups = i_cellLength[cell];
    const std::uint32_t* const redGreen = i_candidateRedGreen.data() + start;
    const std::uint32_t* const blue = i_candidateBlue.data() + start;
    const std::uint32_t* const index = i_candidateIndex.data() + start;
    // Distance in the high bits, index in the low 8: the smallest key is the nearest entry,
    // the lowest index among equals (an exact match has distance 0 and so wins as well).
#if defined(__SSE2__)
    // Four candidates at a time: the red and green differences as 16-bit pairs, squared and
    // summed by one multiply-add, the blue one likewise.
    const __m128i colorRedGreen = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(p_color.i_red) |
                                                                  (static_cast<std::uint32_t>(p_color.i_green) << 16)));
    const __m128i colorBlue = _mm_set1_epi32(p_color.i_blue);
    __m128i best = _mm_set1_epi32(INT_MAX);
    for (int g = 0; g < groups; ++g) {
        const std::size_t at = static_cast<std::size_t>(g) * CANDIDATE_GROUP;
        const __m128i dRedGreen =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(redGreen + at)), colorRedGreen);
        const __m128i dBlue = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + at)), colorBlue);
        const __m128i distance = _mm_add_epi32(_mm_madd_epi16(dRedGreen, dRedGreen), _mm_madd_epi16(dBlue, dBlue));
        const __m128i key =
            _mm_or_si128(_mm_slli_epi32(distance, 8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + at)));
        const __m128i smaller = _mm_cmplt_epi32(key, best);
        best = _mm_or_si128(_mm_and_si128(smaller, key), _mm_andnot_si128(smaller, best));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), best);
    const int result = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#else
    const int red = p_color.i_red;
    const int green = p_color.i_green;
    const int blueValue = p_color.i_blue;
    int result = INT_MAX;
    for (int k = 0; k < groups * CANDIDATE_GROUP; ++k) {
        const int dr = static_cast<int>(redGreen[k] & 0xFFFFu) - red;
        const int dg = static_cast<int>(redGreen[k] >> 16) - green;
        const int db = static_cast<int>(blue[k]) - blueValue;
        result = std::min(result, ((dr * dr + dg * dg + db * db) << 8) | static_cast<int>(index[k]));
    }
#endif
    return result & 0xFF;
}

void nearestentry::find_in_cell(const color* p_colors, int p_count, std::uint8_t* p_entries, vector_kernel p_kernel)
{
    if (p_count <= 0)
        return;
#if defined(VENDRIX_VECTOR_KERNELS)
    // Four colors at a time without AVX2 is slower than one at a time with four candidates.
    if (!i_usable.empty() && p_kernel != vector_kernel::plain) {
        const int cell = cell_of(p_colors[0]);
        if (i_cellLength[cell] < 0)
            build_cell(cell);
        const std::size_t start = static_cast<std::size_t>(i_cellStart[cell]);
        const int numCandidates = i_cellLength[cell] * CANDIDATE_GROUP;
        const std::uint32_t* const redGreen = i_candidateRedGreen.data() + start;
        const std::uint32_t* const blue = i_candidateBlue.data() + start;
        const std::uint32_t* const index = i_candidateIndex.data() + start;
        if (p_kernel == vector_kernel::avx512)
            smallest_keys_avx512(p_colors, p_count, redGreen, blue, index, numCandidates, p_entries);
        else
            smallest_keys_avx2(p_colors, p_count, redGreen, blue, index, numCandidates, p_entries);
        return;
    }
#else
    (void)p_kernel;
#endif
    for (int k = 0; k < p_count; ++k)
        p_entries[k] = static_cast<std::uint8_t>(find(p_colors[k]));
}

}  // namespace vendrix
