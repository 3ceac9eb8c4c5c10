// The Windows bitmap types the core speaks in.
#include "windows_types.h"

#include <new>

#include "bigpages.h"

namespace vendrix {

HBITMAP CreateDIBSection(std::uint64_t p_size, std::uint8_t** p_bits)
{
    *p_bits = nullptr;
    if (p_size == 0 || p_size > MAX_PIXEL_ARRAY_BYTES)
        return nullptr;
    // Zero pages come lazily, so a large image costs nothing until it is written.
    auto* bits = static_cast<std::uint8_t*>(allocate_zeroed(static_cast<std::size_t>(p_size), block_use::dense));
    if (bits == nullptr)
        return nullptr;
    auto* section = new (std::nothrow) dib_section;
    if (section == nullptr) {
        free_zeroed(bits, static_cast<std::size_t>(p_size));
        return nullptr;
    }
    section->i_bits = bits;
    section->i_size = static_cast<std::size_t>(p_size);
    *p_bits = bits;
    return section;
}

void DeleteObject(HBITMAP p_handle)
{
    if (p_handle == nullptr)
        return;
    free_zeroed(p_handle->i_bits, p_handle->i_size);
    delete p_handle;
}

}  // namespace vendrix
