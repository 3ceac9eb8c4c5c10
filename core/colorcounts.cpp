// Pixels per color of a large image, counted on two threads.
#include "colorcounts.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "sidethread.h"
#include "sourcepixels.h"

namespace vendrix {

bool colorcounts::has_many_colors(const bitmap& p_source)
{
    const long long total = static_cast<long long>(p_source.width()) * p_source.height();
    const long long step = std::max<long long>(1, total / SAMPLED_PIXELS);
    std::unordered_set<std::uint32_t> seen;
    for (long long at = 0; at < total && seen.size() < DENSE_FROM_SAMPLED_COLORS; at += step) {
        const int row = static_cast<int>(at / p_source.width());
        const int x = static_cast<int>(at % p_source.width());
        visit_source_row_part(p_source, row, x, x + 1,
                              [&](int, int, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                  seen.insert(color_key(p_red, p_green, p_blue));
                                  return true;
                              });
    }
    return seen.size() >= DENSE_FROM_SAMPLED_COLORS;
}

bool colorcounts::allocate(const bitmap& p_source)
{
    const bool dense =
        static_cast<long long>(p_source.width()) * p_source.height() >= DENSE_FROM_PIXELS && has_many_colors(p_source);
    const block_use use = dense ? block_use::dense : block_use::sparse;
    bool allocated = true;
    for (half& part : i_halves)
        allocated = allocated && part.i_counts.allocate(use) && part.i_moreCounts.allocate(block_use::sparse);
    if (!allocated)
        release();
    return allocated;
}

void colorcounts::release()
{
    for (half& part : i_halves) {
        part.i_counts.release();
        part.i_moreCounts.release();
        part.i_firstOccurrences.reset();
        part.i_numColors = 0;
    }
    i_firstOccurrences.reset();
    i_numColors = 0;
}

namespace {

// A span whose first pixels repeat their left neighbour this often is counted by runs.
constexpr int SAMPLED_NEIGHBOURS = 128;
constexpr int RUNS_FROM_REPEATS = 64;

// Second halves with this many new colors are joined on two threads.
constexpr int TWO_THREADS_FROM_COLORS = 1 << 16;

bool repeats_often(const std::uint32_t* p_keys, int p_count)
{
    const int sampled = std::min(p_count, SAMPLED_NEIGHBOURS + 1);
    int repeats = 0;
    for (int x = 1; x < sampled; ++x)
        repeats += p_keys[x] == p_keys[x - 1];
    return repeats >= RUNS_FROM_REPEATS;
}

}  // namespace

void colorcounts::add_pixels(half& p_half, std::uint32_t p_key, std::uint32_t p_pixels)
{
    std::uint8_t& slot = p_half.i_counts[p_key];
    if (slot == 0)
        p_half.i_firstOccurrences[static_cast<std::size_t>(p_half.i_numColors++)] = p_key;
    const std::uint32_t total = slot + p_pixels;
    if (total <= FULL_SLOT) {
        slot = static_cast<std::uint8_t>(total);
    } else {
        // The byte keeps a count from MORE_FROM_SLOT up, the 32-bit table the rest in steps.
        const std::uint32_t kept = MORE_FROM_SLOT + (total - MORE_FROM_SLOT) % MORE_FROM_SLOT;
        slot = static_cast<std::uint8_t>(kept);
        p_half.i_moreCounts[p_key] += total - kept;
    }
}

void colorcounts::add_pixel(half& p_half, std::uint32_t p_key)
{
    // A picture's first occurrences come at random: the key is written each time and kept by
    // counting it, so that no branch waits on the slot.
    std::uint8_t& slot = p_half.i_counts[p_key];
    const std::uint8_t before = slot;
    p_half.i_firstOccurrences[static_cast<std::size_t>(p_half.i_numColors)] = p_key;
    p_half.i_numColors += before == 0;
    if (before != FULL_SLOT) {
        slot = static_cast<std::uint8_t>(before + 1);
    } else {
        slot = MORE_FROM_SLOT;
        p_half.i_moreCounts[p_key] += FULL_SLOT + 1 - MORE_FROM_SLOT;
    }
}

void colorcounts::count_span(half& p_half, const std::uint32_t* p_keys, int p_count)
{
    colortable<std::uint8_t>& counts = p_half.i_counts;
    if (!repeats_often(p_keys, p_count)) {
        for (int x = 0; x < p_count; ++x) {
            if (x + TABLE_PREFETCH_AHEAD < p_count)
                prefetch_slot(&counts[p_keys[x + TABLE_PREFETCH_AHEAD]]);
            add_pixel(p_half, p_keys[x]);
        }
        return;
    }
    // Adding to one slot pixel by pixel waits on the previous addition each time: where a color
    // repeats (nine pixels in ten of a tile sheet), each run of it is added at once. The runs are
    // found without branches.
    std::vector<int>& starts = p_half.i_runStarts;
    if (starts.size() < static_cast<std::size_t>(p_count) + 1)
        starts.resize(static_cast<std::size_t>(p_count) + 1);
    int* const start = starts.data();
    start[0] = 0;
    int numRuns = 1;
    for (int x = 1; x < p_count; ++x) {
        start[numRuns] = x;
        numRuns += p_keys[x] != p_keys[x - 1];
    }
    start[numRuns] = p_count;
    for (int run = 0; run < numRuns; ++run) {
        if (run + TABLE_PREFETCH_AHEAD < numRuns)
            prefetch_slot(&counts[p_keys[start[run + TABLE_PREFETCH_AHEAD]]]);
        add_pixels(p_half, p_keys[start[run]], static_cast<std::uint32_t>(start[run + 1] - start[run]));
    }
}

bool colorcounts::count(const bitmap& p_source, pixelprogress* p_progress)
{
    const long long total = static_cast<long long>(p_source.width()) * p_source.height();
    const long long middle = total / 2;
    i_halves[0].i_firstOccurrences = bigarray<std::uint32_t>(static_cast<std::size_t>(middle));
    i_halves[1].i_firstOccurrences = bigarray<std::uint32_t>(static_cast<std::size_t>(total - middle));
    std::atomic<bool> stop{false};

    // The second half, on its own thread; it looks at the stop flag after each row.
    sidethread second([&] {
        std::vector<std::uint32_t> keys;
        visit_source_key_spans(p_source, middle, total, keys, [&](int, int, const std::uint32_t* p_keys, int p_count) {
            count_span(i_halves[1], p_keys, p_count);
            return !stop.load(std::memory_order_relaxed);
        });
    });

    // The first half here; progress is reported after each row's count, which a cancel throws
    // away, so the calls are those of a pixel-by-pixel count.
    std::vector<std::uint32_t> keys;
    const bool firstDone =
        visit_source_key_spans(p_source, 0, middle, keys, [&](int, int, const std::uint32_t* p_keys, int p_count) {
            count_span(i_halves[0], p_keys, p_count);
            return p_progress == nullptr || p_progress->pixels_done(p_count);
        });
    if (!firstDone)
        stop.store(true, std::memory_order_relaxed);
    second.join();
    if (!firstDone)
        return false;
    if (p_progress != nullptr && !p_progress->pixels_done(static_cast<int>(total - middle)))
        return false;
    merge();
    return true;
}

void colorcounts::merge()
{
    // The second half's new colors follow the first half's, leaving out those the first half
    // already has. The second half's list is filtered in two parts side by side; the second
    // part's colors go after the first part's.
    half& first = i_halves[0];
    half& second = i_halves[1];
    i_firstOccurrences = bigarray<std::uint32_t>(static_cast<std::size_t>(first.i_numColors + second.i_numColors));
    std::uint32_t* const keys = i_firstOccurrences.get();
    const std::uint32_t* const secondKeys = second.i_firstOccurrences.get();
    auto keep_new = [&](int p_from, int p_to, std::uint32_t* p_out) {
        std::uint32_t* out = p_out;
        for (int k = p_from; k < p_to; ++k) {
            if (k + TABLE_PREFETCH_AHEAD < p_to)
                prefetch_slot(first.i_counts.slot(secondKeys[k + TABLE_PREFETCH_AHEAD]));
            *out = secondKeys[k];
            out += first.i_counts[secondKeys[k]] == 0;
        }
        return static_cast<int>(out - p_out);
    };
    const int middle = second.i_numColors / 2;
    int numNew = 0;
    int numLater = 0;
    std::uint32_t* const later = keys + first.i_numColors + middle;
    if (second.i_numColors >= TWO_THREADS_FROM_COLORS) {
        sidethread other([&] { numLater = keep_new(middle, second.i_numColors, later); });
        std::copy(first.i_firstOccurrences.get(), first.i_firstOccurrences.get() + first.i_numColors, keys);
        numNew = keep_new(0, middle, keys + first.i_numColors);
        other.join();
    } else {
        std::copy(first.i_firstOccurrences.get(), first.i_firstOccurrences.get() + first.i_numColors, keys);
        numNew = keep_new(0, middle, keys + first.i_numColors);
        numLater = keep_new(middle, second.i_numColors, later);
    }
    std::copy(later, later + numLater, keys + first.i_numColors + numNew);
    i_numColors = first.i_numColors + numNew + numLater;
    for (half& part : i_halves)
        part.i_firstOccurrences.reset();
}

std::uint32_t colorcounts::count_of(std::uint32_t p_key) const
{
    std::uint32_t count = 0;
    for (const half& part : i_halves) {
        const std::uint8_t slot = part.i_counts[p_key];
        count += slot;
        if (slot >= MORE_FROM_SLOT)
            count += part.i_moreCounts[p_key];
    }
    return count;
}

void colorcounts::shrink_to_byte_table()
{
    // The colors that only the second half has are the last of the first occurrences.
    colortable<std::uint8_t>& table = i_halves[0].i_counts;
    for (int k = i_halves[0].i_numColors; k < i_numColors; ++k) {
        if (k + TABLE_PREFETCH_AHEAD < i_numColors)
            prefetch_slot(&table[i_firstOccurrences[static_cast<std::size_t>(k + TABLE_PREFETCH_AHEAD)]]);
        table[i_firstOccurrences[static_cast<std::size_t>(k)]] = 1;
    }
    for (half& part : i_halves)
        part.i_moreCounts.release();
    i_halves[1].i_counts.release();
    i_firstOccurrences.reset();
}

}  // namespace vendrix
