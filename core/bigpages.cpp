// Big zero-filled blocks straight from the system, in huge pages where it has them.
#include "bigpages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace vendrix {

namespace {

constexpr std::size_t SMALL_PAGE = 4096;
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

std::size_t round_up(std::size_t p_size, std::size_t p_unit)
{
    return (p_size + p_unit - 1) / p_unit * p_unit;
}

}  // namespace

void* allocate_zeroed(std::size_t p_size, block_use p_use)
{
    if (p_size < BIG_BLOCK_MIN)
        return std::calloc(p_size == 0 ? 1 : p_size, 1);
    const std::size_t size = round_up(p_size, SMALL_PAGE);
    // Map a huge page more than needed and trim both ends, so that the block starts on a huge
    // page boundary.
    const std::size_t mapped = size + HUGE_PAGE;
    void* const raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
#if defined(MADV_HUGEPAGE)
    if (p_use == block_use::dense)
        madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void free_zeroed(void* p_block, std::size_t p_size)
{
    if (p_block == nullptr)
        return;
    if (p_size < BIG_BLOCK_MIN)
        std::free(p_block);
    else
        munmap(p_block, round_up(p_size, SMALL_PAGE));
}

void discard_tail(void* p_block, std::size_t p_size, std::size_t p_keep)
{
    if (p_block == nullptr || p_size < BIG_BLOCK_MIN)
        return;
    const std::size_t from = round_up(p_keep, SMALL_PAGE);
    const std::size_t size = round_up(p_size, SMALL_PAGE);
    if (from < size)
        madvise(static_cast<std::uint8_t*>(p_block) + from, size - from, MADV_DONTNEED);
}

void populate(void* p_block, std::size_t p_size)
{
#if defined(MADV_POPULATE_WRITE)
    if (p_block == nullptr || p_size < BIG_BLOCK_MIN)
        return;
    // madvise wants a page-aligned start: the big blocks start on one.
    const auto start = reinterpret_cast<std::uintptr_t>(p_block);
    const std::uintptr_t aligned = start / SMALL_PAGE * SMALL_PAGE;
    madvise(reinterpret_cast<void*>(aligned), p_size + (start - aligned), MADV_POPULATE_WRITE);
#else
    (void)p_block;
    (void)p_size;
#endif
}

}  // namespace vendrix
