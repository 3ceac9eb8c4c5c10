#pragma once
// Dense tables with one slot for each of the 2^24 colors. The reduction counts pixels per color in
// one beside the color tree (so the tree only hears of each color once), and looks up the
// palette entry of each color in another while indexing.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "color.h"

namespace vendrix {

inline std::uint32_t color_key(std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue)
{
    return std::uint32_t(p_red) | (std::uint32_t(p_green) << 8) | (std::uint32_t(p_blue) << 16);
}
inline std::uint32_t color_key(const color& p_color) { return color_key(p_color.i_red, p_color.i_green, p_color.i_blue); }
inline color key_color(std::uint32_t p_key)
{
    return color(static_cast<std::uint8_t>(p_key), static_cast<std::uint8_t>(p_key >> 8),
                 static_cast<std::uint8_t>(p_key >> 16));
}

template <typename SLOT>
class colortable {
public:
    static constexpr std::uint32_t NUM_SLOTS = 1u << 24;

    // Allocates the zeroed table; returns false (and stays empty) when memory is short. calloc
    // hands out zero pages lazily, so a small image touches only a few of them.
    bool allocate()
    {
        i_slots.reset(static_cast<SLOT*>(std::calloc(NUM_SLOTS, sizeof(SLOT))));
        return i_slots != nullptr;
    }
    void release() { i_slots.reset(); }
    bool is_allocated() const { return i_slots != nullptr; }

    SLOT& operator[](std::uint32_t p_key) { return i_slots[p_key]; }
    SLOT operator[](std::uint32_t p_key) const { return i_slots[p_key]; }

private:
    struct free_deleter {
        void operator()(SLOT* p_slots) const { std::free(p_slots); }
    };
    std::unique_ptr<SLOT[], free_deleter> i_slots;
};

// Pixels per color; a count never exceeds the largest pixel count of a bitmap (2^30).
using colorcounttable = colortable<std::uint32_t>;
// Palette entry per color.
using colorindextable = colortable<std::uint8_t>;

}  // namespace vendrix
