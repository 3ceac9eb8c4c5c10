#pragma once
// Zero-filled memory for the large pixel buffers and per-color tables, in huge pages where the
// system offers them.
#include <cstddef>

namespace vendrix {

// Blocks of at least this many bytes come straight from the system.
inline constexpr std::size_t BIG_BLOCK_MIN = std::size_t(4) << 20;

// How a big block will be touched: all of it (pixel buffers), or here and there (per-color tables).
enum class block_use { dense, sparse };

// Returns p_size zero bytes, or null when memory is short. A big block is aligned to 2 MiB; a
// dense one is also marked for transparent huge pages, so that a 48 MiB image costs a few dozen
// page faults instead of twelve thousand. A sparse one keeps small pages: a table of which a few
// thousand slots are used would otherwise be made resident in whole 2 MiB pages. Free it with
// free_zeroed and the same size.
void* allocate_zeroed(std::size_t p_size, block_use p_use);
void free_zeroed(void* p_block, std::size_t p_size);
// Gives the memory of a block of p_size bytes from byte p_keep on back to the system; the block
// stays usable, those bytes read as zero again.
void discard_tail(void* p_block, std::size_t p_size, std::size_t p_keep);

}  // namespace vendrix
