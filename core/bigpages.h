#pragma once
// Zero-filled memory for the large pixel buffers and per-color tables, in huge pages where the
// system offers them.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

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
// Makes the memory of a big block (or the big block's bytes p_block up to p_block + p_size) resident
// now, on the calling thread, without changing a byte: another thread may be writing the block
// meanwhile, and finds its pages there instead of waiting for each to be zeroed. Does nothing for
// small blocks or where the system cannot do it.
void populate(void* p_block, std::size_t p_size);

// An array of p_size elements of a plain type, zero bytes to start with, in a big block when it is
// large: a large array's memory then costs a few huge-page faults, and what is never touched costs
// nothing, so an array may be sized for the most it could need.
template <typename T>
class bigarray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    bigarray() = default;
    // Throws std::bad_alloc when memory is short.
    explicit bigarray(std::size_t p_size) : i_elements(allocate(p_size), deleter{p_size}), i_size(p_size) {}

    T* get() const { return i_elements.get(); }
    T& operator[](std::size_t p_index) const { return i_elements[p_index]; }
    std::size_t size() const { return i_size; }
    void reset()
    {
        i_elements.reset();
        i_size = 0;
    }

private:
    struct deleter {
        std::size_t i_size = 0;
        void operator()(T* p_elements) const { free_zeroed(p_elements, i_size * sizeof(T)); }
    };
    static T* allocate(std::size_t p_size)
    {
        if (p_size > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* const block = allocate_zeroed(p_size * sizeof(T), block_use::dense);
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    std::unique_ptr<T[], deleter> i_elements;
    std::size_t i_size = 0;
};

}  // namespace vendrix
