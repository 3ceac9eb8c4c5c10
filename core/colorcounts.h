#pragma once
// Pixels per color of a large image, counted in two halves on two threads, with the colors in the
// order of their first pixel.
#include <cstdint>
#include <vector>

#include "bigpages.h"
#include "bitmap.h"
#include "colortable.h"
#include "pixelprogress.h"

namespace vendrix {

class colorcounts {
public:
    // Allocates the (lazily zeroed) tables for counting p_source; false, holding nothing, when
    // memory is short.
    bool allocate(const bitmap& p_source);
    bool is_allocated() const { return i_halves[0].i_counts.is_allocated(); }
    void release();

    // Counts every pixel of p_source (8, 16, 24 or 32 bits per pixel): the first half of the
    // pixels in memory order on this thread, the second half on another. p_progress, when given,
    // hears of the pixels in memory order with the same calls as a pixel-by-pixel count would
    // make. Returns false when it asked to stop; the counts are then incomplete.
    bool count(const bitmap& p_source, pixelprogress* p_progress);

    // How many colors occur.
    int num_colors() const { return i_numColors; }
    // The keys of the colors that occur, num_colors() of them, in the order of their first pixel
    // in memory order.
    const std::uint32_t* first_occurrences() const { return i_firstOccurrences.get(); }
    // How many pixels have the color with key p_key.
    std::uint32_t count_of(std::uint32_t p_key) const;
    // Asks for the table slots count_of(p_key) reads, ahead of the call.
    void prefetch_count_of(std::uint32_t p_key) const
    {
        for (const half& part : i_halves)
            prefetch_slot(part.i_counts.slot(p_key));
    }

    // Ends the counting: the first half's table becomes a table of one byte per color, not zero
    // exactly for the colors that occur; the rest of the memory goes back to the system.
    void shrink_to_byte_table();
    // The table of one byte per color, after shrink_to_byte_table(), indexed by color key.
    std::uint8_t* byte_table() { return i_halves[0].i_counts.bytes(); }

private:
    // A byte slot counts a color's pixels up to FULL_SLOT. Beyond, it cycles between
    // MORE_FROM_SLOT and FULL_SLOT, and each time it goes round a table of 32-bit slots takes
    // the MORE_FROM_SLOT pixels: a color's count is its byte, plus its 32-bit slot once the byte
    // is MORE_FROM_SLOT or more. Only frequent colors touch the 32-bit table's pages, once every
    // MORE_FROM_SLOT pixels. Two halves' byte tables take half the memory of one table of 16-bit
    // slots.
    struct half {
        colortable<std::uint8_t> i_counts;
        colortable<std::uint32_t> i_moreCounts;
        // Room for one color per pixel of the half; only what is used is ever touched.
        bigarray<std::uint32_t> i_firstOccurrences;
        int i_numColors = 0;
        // Where each run of one color in a span starts, and the span's end.
        std::vector<int> i_runStarts;
    };
    static constexpr std::uint8_t FULL_SLOT = 255;
    static constexpr std::uint8_t MORE_FROM_SLOT = 128;
    // A large image of many colors touches most of a table's pages: its tables take huge pages,
    // which cost a few dozen page faults instead of thousands. One of few colors touches a few
    // small pages. The colors are judged from a sample of the pixels.
    static constexpr int DENSE_FROM_PIXELS = 1 << 20;
    static constexpr int SAMPLED_PIXELS = 1 << 14;
    static constexpr std::size_t DENSE_FROM_SAMPLED_COLORS = 2048;
    static bool has_many_colors(const bitmap& p_source);

    // Counts the p_count pixels whose keys are p_keys into p_half.
    static void count_span(half& p_half, const std::uint32_t* p_keys, int p_count);
    // Counts p_pixels more pixels of the color p_key into p_half.
    static void add_pixels(half& p_half, std::uint32_t p_key, std::uint32_t p_pixels);
    // Counts one more pixel of the color p_key into p_half.
    static void add_pixel(half& p_half, std::uint32_t p_key);
    // Joins the two halves' first occurrences.
    void merge();

    half i_halves[2];
    bigarray<std::uint32_t> i_firstOccurrences;
    int i_numColors = 0;
};

}  // namespace vendrix
