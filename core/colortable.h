#pragma once
// A dense table with one 32-bit slot for each of the 2^24 colors. The reduction uses it to count
// pixels per color beside the color tree (so the tree only hears of each color once), and then to
// remember the nearest palette entry of each color while indexing.
#include <cstdint>
#include <memory>

#include "color.h"

namespace vendrix {

class colortable {
public:
    static constexpr std::uint32_t NUM_SLOTS = 1u << 24;
    // Set in a slot that holds a palette index instead of a pixel count.
    static constexpr std::uint32_t CACHED_FLAG = 0x80000000u;

    // Allocates the zeroed table; returns false (and stays empty) when memory is short.
    bool allocate();
    void release() { i_slots.reset(); }
    bool is_allocated() const { return i_slots != nullptr; }

    static std::uint32_t key(std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue)
    {
        return std::uint32_t(p_red) | (std::uint32_t(p_green) << 8) | (std::uint32_t(p_blue) << 16);
    }
    static std::uint32_t key(const color& p_color) { return key(p_color.i_red, p_color.i_green, p_color.i_blue); }

    std::uint32_t& operator[](std::uint32_t p_key) { return i_slots[p_key]; }
    std::uint32_t operator[](std::uint32_t p_key) const { return i_slots[p_key]; }

private:
    struct free_deleter {
        void operator()(std::uint32_t* p_slots) const;
    };
    std::unique_ptr<std::uint32_t[], free_deleter> i_slots;
};

}  // namespace vendrix
