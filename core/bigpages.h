#pragma once
// Zero-filled memory for the large pixel buffers and per-color tables, in huge pages where the
// system offers them.
#include <cstddef>

namespace vendrix {

// Blocks of at least this many bytes come straight from the system.
inline constexpr std::size_t BIG_BLOCK_MIN = std::size_t(4) << 20;

// Returns p_size zero bytes, or null when memory is short. A big block is aligned to 2 MiB and
// marked for transparent huge pages: a 48 MiB image then costs a few dozen page faults instead
// of twelve thousand. Free it with free_zeroed and the same size.
void* allocate_zeroed(std::size_t p_size);
void free_zeroed(void* p_block, std::size_t p_size);
// Gives the memory of a block of p_size bytes from byte p_keep on back to the system; the block
// stays usable, those bytes read as zero again.
void discard_tail(void* p_block, std::size_t p_size, std::size_t p_keep);

}  // namespace vendrix
