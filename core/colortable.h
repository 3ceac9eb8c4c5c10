#pragma once
// Dense tables with one slot for each of the 2^24 colors. The reduction counts pixels per color in
// them (so that the distinct colors are known without a search), and looks up the palette entry of
// each color in one while indexing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "bigpages.h"
#include "color.h"

namespace vendrix {

namespace colortable_detail {

// Bit i of a channel value moves to bit 3i of the key (red), 3i + 1 (green) or 3i + 2 (blue).
constexpr std::array<std::uint32_t, 256> make_spread()
{
    std::array<std::uint32_t, 256> spread{};
    for (std::uint32_t v = 0; v < 256; ++v)
        for (int bit = 0; bit < 8; ++bit)
            spread[v] |= ((v >> bit) & 1u) << (3 * bit);
    return spread;
}
inline constexpr std::array<std::uint32_t, 256> SPREAD = make_spread();

// The channels (red | green << 8 | blue << 16) that one byte of a key holds, by byte position.
constexpr std::array<std::array<std::uint32_t, 256>, 3> make_gather()
{
    std::array<std::array<std::uint32_t, 256>, 3> gather{};
    for (int position = 0; position < 3; ++position)
        for (std::uint32_t v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit) {
                const int keyBit = 8 * position + bit;
                gather[position][v] |= ((v >> bit) & 1u) << (8 * (keyBit % 3) + keyBit / 3);
            }
    return gather;
}
inline constexpr std::array<std::array<std::uint32_t, 256>, 3> GATHER = make_gather();

}  // namespace colortable_detail

// The slot of a color: its channel bits interleaved, so that similar colors lie close together in
// the table and a picture's neighbouring pixels touch few memory pages.
inline std::uint32_t color_key(std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue)
{
    using colortable_detail::SPREAD;
    return SPREAD[p_red] | (SPREAD[p_green] << 1) | (SPREAD[p_blue] << 2);
}
inline std::uint32_t color_key(const color& p_color)
{
    return color_key(p_color.i_red, p_color.i_green, p_color.i_blue);
}
inline color key_color(std::uint32_t p_key)
{
    using colortable_detail::GATHER;
    const std::uint32_t rgb =
        GATHER[0][p_key & 0xFFu] | GATHER[1][(p_key >> 8) & 0xFFu] | GATHER[2][(p_key >> 16) & 0xFFu];
    return color(static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                 static_cast<std::uint8_t>(rgb >> 16));
}

// How many pixels ahead the counting loop asks for the table slot it will need: the table is far
// larger than the caches, and a picture's colors jump about in it.
constexpr int TABLE_PREFETCH_AHEAD = 64;

inline void prefetch_slot(const void* p_slot)
{
#if defined(__GNUC__)
    __builtin_prefetch(p_slot, 1);
#else
    (void)p_slot;
#endif
}

template <typename SLOT>
class colortable {
public:
    static constexpr std::uint32_t NUM_SLOTS = 1u << 24;

    static constexpr std::size_t NUM_BYTES = std::size_t(NUM_SLOTS) * sizeof(SLOT);

    // Allocates the zeroed table; returns false (and stays empty) when memory is short. Zero
    // pages come lazily: a table for a small image, used sparsely, touches only a few of them.
    bool allocate(block_use p_use)
    {
        i_slots.reset(static_cast<SLOT*>(allocate_zeroed(NUM_BYTES, p_use)));
        return i_slots != nullptr;
    }
    void release() { i_slots.reset(); }
    bool is_allocated() const { return i_slots != nullptr; }

    SLOT& operator[](std::uint32_t p_key) { return i_slots[p_key]; }
    SLOT operator[](std::uint32_t p_key) const { return i_slots[p_key]; }
    const SLOT* slot(std::uint32_t p_key) const { return i_slots.get() + p_key; }

    // The table's memory as bytes, for reusing it as a table of smaller slots.
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(i_slots.get()); }

private:
    struct free_deleter {
        void operator()(SLOT* p_slots) const { free_zeroed(p_slots, NUM_BYTES); }
    };
    std::unique_ptr<SLOT[], free_deleter> i_slots;
};

}  // namespace vendrix
