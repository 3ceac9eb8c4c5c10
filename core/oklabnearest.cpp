// A fast search for the usable palette entry nearest in Oklab.
#include "oklabnearest.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vendrix {

oklabnearest::oklabnearest(const palette& p_palette) : i_cells(NUM_CELLS)
{
    reset(p_palette);
}

void oklabnearest::reset(const palette& p_palette)
{
    for (const std::int32_t cell : i_builtCells)
        i_cells[static_cast<std::size_t>(cell)].i_length = -1;
    i_builtCells.clear();
    i_usable.clear();
    i_candidates.clear();
    i_packedLA.clear();
    i_packedB.clear();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        i_entryLab[i] = to_oklab(p_palette.i_colors[i]);
        if (!p_palette.is_unusable(i))
            i_usable.push_back(i_entryLab[i], i);
    }
    i_distances.resize(i_usable.size() + CANDIDATE_GROUP);
}

void oklabnearest::build_cell(int p_cell)
{
    // The cell's box; an edge cell reaches as far as any value can lie (oklab of a color is
    // well within +-2 * SCALE on every axis).
    constexpr int SIZE = 1 << CELL_BITS;
    constexpr int FAR = 2 * oklab_units::SCALE;
    const auto span = [](int p_index, int p_offset, int p_cells, int& p_low, int& p_high) {
        p_low = p_index == 0 ? -FAR : p_index * SIZE - p_offset;
        p_high = p_index == p_cells - 1 ? FAR : (p_index + 1) * SIZE - 1 - p_offset;
    };
    int lowL, highL, lowA, highA, lowB, highB;
    span(p_cell % NUM_L, 0, NUM_L, lowL, highL);
    span(p_cell / NUM_L % NUM_AB, AB_OFFSET, NUM_AB, lowA, highA);
    span(p_cell / (NUM_L * NUM_AB), AB_OFFSET, NUM_AB, lowB, highB);

    // Every value of the cell has an entry within the smallest of the entries' farthest
    // distances to the box; an entry whose nearest distance to the box exceeds that can never
    // win.
    const int count = static_cast<int>(i_usable.size());
    std::int32_t* const nearest = i_distances.data();
    std::int32_t bound = std::numeric_limits<std::int32_t>::max();
    for (int k = 0; k < count; ++k) {
        const std::int32_t l = i_usable.i_l[static_cast<std::size_t>(k)];
        const std::int32_t a = i_usable.i_a[static_cast<std::size_t>(k)];
        const std::int32_t b = i_usable.i_b[static_cast<std::size_t>(k)];
        const std::int32_t nearL = std::max(0, std::max(lowL - l, l - highL));
        const std::int32_t nearA = std::max(0, std::max(lowA - a, a - highA));
        const std::int32_t nearB = std::max(0, std::max(lowB - b, b - highB));
        const std::int32_t farL = std::max(l - lowL, highL - l);
        const std::int32_t farA = std::max(a - lowA, highA - a);
        const std::int32_t farB = std::max(b - lowB, highB - b);
        nearest[k] = nearL * nearL + nearA * nearA + nearB * nearB;
        bound = std::min(bound, farL * farL + farA * farA + farB * farB);
    }
    cellspan& built = i_cells[static_cast<std::size_t>(p_cell)];
    built.i_start = static_cast<std::int32_t>(i_candidates.size());
    const auto append = [&](const oklab& p_lab, int p_index) {
        i_candidates.push_back(p_lab, p_index);
        i_packedLA.push_back(static_cast<std::uint16_t>(p_lab.i_l) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(p_lab.i_a)) << 16));
        i_packedB.push_back(static_cast<std::uint16_t>(p_lab.i_b));
    };
    for (int k = 0; k < count; ++k) {
        if (nearest[k] <= bound) {
            const std::size_t at = static_cast<std::size_t>(k);
            append(oklab{i_usable.i_l[at], i_usable.i_a[at], i_usable.i_b[at]}, i_usable.i_index[at]);
        }
    }
    // The filler lies more than 2 * SCALE from every value along each axis: farther than any
    // entry, its differences still fit in 16 bits and its squared distance in 31.
    const std::int32_t length = static_cast<std::int32_t>(i_candidates.size()) - built.i_start;
    for (std::int32_t k = length; k % CANDIDATE_GROUP != 0; ++k)
        append(oklab{FILLER, FILLER, FILLER}, 0);
    built.i_length = length;
    i_builtCells.push_back(p_cell);
}

int oklabnearest::find(const oklab& p_lab)
{
    if (i_usable.size() == 0)
        return 0;
    const int cell = cell_of(p_lab);
    if (i_cells[static_cast<std::size_t>(cell)].i_length < 0)
        build_cell(cell);
    const cellspan span = i_cells[static_cast<std::size_t>(cell)];
    const std::size_t start = static_cast<std::size_t>(span.i_start);
    const int count = span.i_length;
#if defined(__SSE2__)
    // Four candidates at a time: the L and a differences as 16-bit pairs, squared and summed by
    // one multiply-add, b likewise. Each lane keeps its smallest distance and the first place
    // it was met; the smallest distance wins, the first place among equals.
    const __m128i queryLA =
        _mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(p_lab.i_l) |
                                        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(p_lab.i_a)) << 16)));
    const __m128i queryB = _mm_set1_epi32(static_cast<std::uint16_t>(p_lab.i_b));
    const std::uint32_t* const packedLA = i_packedLA.data() + start;
    const std::uint32_t* const packedB = i_packedB.data() + start;
    __m128i best = _mm_set1_epi32(std::numeric_limits<std::int32_t>::max());
    __m128i bestAt = _mm_setzero_si128();
    __m128i at = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i step = _mm_set1_epi32(CANDIDATE_GROUP);
    for (int k = 0; k < count; k += CANDIDATE_GROUP) {
        const __m128i dLA = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(packedLA + k)), queryLA);
        const __m128i dB = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(packedB + k)), queryB);
        const __m128i distance = _mm_add_epi32(_mm_madd_epi16(dLA, dLA), _mm_madd_epi16(dB, dB));
        const __m128i smaller = _mm_cmplt_epi32(distance, best);
        best = _mm_or_si128(_mm_and_si128(smaller, distance), _mm_andnot_si128(smaller, best));
        bestAt = _mm_or_si128(_mm_and_si128(smaller, at), _mm_andnot_si128(smaller, bestAt));
        at = _mm_add_epi32(at, step);
    }
    // The lanes' smallest distance, then the first place among the lanes that hold it, each by
    // comparisons of the four lanes against a copy turned by two and then by one lane.
    const auto smallest = [](__m128i p_lanes) {
        const auto lower = [](__m128i p_first, __m128i p_second) {
            const __m128i less = _mm_cmplt_epi32(p_second, p_first);
            return _mm_or_si128(_mm_and_si128(less, p_second), _mm_andnot_si128(less, p_first));
        };
        p_lanes = lower(p_lanes, _mm_shuffle_epi32(p_lanes, _MM_SHUFFLE(1, 0, 3, 2)));
        return lower(p_lanes, _mm_shuffle_epi32(p_lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    };
    const __m128i holdsBest = _mm_cmpeq_epi32(best, smallest(best));
    const __m128i places =
        _mm_or_si128(_mm_and_si128(holdsBest, bestAt),
                     _mm_andnot_si128(holdsBest, _mm_set1_epi32(std::numeric_limits<std::int32_t>::max())));
    const int place = _mm_cvtsi128_si32(smallest(places));
    return i_candidates.i_index[start + static_cast<std::size_t>(place)];
#else
    const std::int32_t* const l = i_candidates.i_l.data() + start;
    const std::int32_t* const a = i_candidates.i_a.data() + start;
    const std::int32_t* const b = i_candidates.i_b.data() + start;
    std::int32_t* const distances = i_distances.data();
    // The smallest distance first, then the first candidate at it: the lowest index among equals.
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    for (int k = 0; k < count; ++k) {
        const std::int32_t dl = l[k] - p_lab.i_l;
        const std::int32_t da = a[k] - p_lab.i_a;
        const std::int32_t db = b[k] - p_lab.i_b;
        distances[k] = dl * dl + da * da + db * db;
        best = std::min(best, distances[k]);
    }
    int k = 0;
    while (distances[k] != best)
        ++k;
    return i_candidates.i_index[start + static_cast<std::size_t>(k)];
#endif
}

void oklabnearest::find_many(const color* p_colors, int p_count, std::uint8_t* p_entries)
{
    for (int k = 0; k < p_count; ++k)
        p_entries[k] = static_cast<std::uint8_t>(find(p_colors[k]));
}

int oklabnearest::scan(const palette& p_palette, const color& p_color)
{
    const oklab lab = to_oklab(p_color);
    int bestIndex = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (p_palette.is_unusable(i))
            continue;
        const std::int64_t distance = oklab_dist_sq(to_oklab(p_palette.i_colors[i]), lab);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestIndex = i;
        }
    }
    return bestIndex;
}

}  // namespace vendrix
