// Number-to-text helpers for error messages.
#include "itos.h"

#include <cstdint>

namespace vendrix {

std::string itos(int p_value)
{
    return std::to_string(p_value);
}

std::string itosx(int p_value)
{
    // Zero needs its own case because the loop below would emit no digits for it.
    if (p_value == 0)
        return "0";
    static const char DIGITS[] = "0123456789abcdef";
    // Unsigned bits make the shift terminate and give negatives their full pattern, e.g. -1 gives
    // 0xffffffff.
    std::uint32_t bits = static_cast<std::uint32_t>(p_value);
    std::string digits;
    while (bits != 0) {
        digits.insert(digits.begin(), DIGITS[bits & 0xFu]);
        bits >>= 4;
    }
    return "0x" + digits;
}

}  // namespace vendrix
