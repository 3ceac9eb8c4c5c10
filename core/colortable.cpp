#include "colortable.h"

#include <cstdlib>

namespace vendrix {

void colortable::free_deleter::operator()(std::uint32_t* p_slots) const
{
    std::free(p_slots);
}

bool colortable::allocate()
{
    // calloc hands out zero pages lazily, so a small image touches only a few of the 64 MiB.
    i_slots.reset(static_cast<std::uint32_t*>(std::calloc(NUM_SLOTS, sizeof(std::uint32_t))));
    return i_slots != nullptr;
}

}  // namespace vendrix
