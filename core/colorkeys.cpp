// Color keys of whole rows of pixels, vectorised where the processor allows.
#include "colorkeys.h"

#include "colortable.h"

namespace vendrix {

namespace {

// Bit i of an 8-bit channel value to bit 3i, in three shift-and-mask steps that vectorise.
inline std::uint32_t spread_bits(std::uint32_t p_value)
{
    p_value = (p_value | (p_value << 8)) & 0x00F00Fu;
    p_value = (p_value | (p_value << 4)) & 0x0C30C3u;
    p_value = (p_value | (p_value << 2)) & 0x249249u;
    return p_value;
}

// The arithmetic loop, one copy for each pixel size so that the compiler sees a fixed stride.
#define VENDRIX_KEYS_LOOP(STRIDE)                                                                        \
    for (int x = 0; x < p_count; ++x) {                                                                  \
        const std::uint8_t* const pixel = p_pixels + STRIDE * x;                                         \
        p_keys[x] = spread_bits(pixel[2]) | (spread_bits(pixel[1]) << 1) | (spread_bits(pixel[0]) << 2); \
    }

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VENDRIX_X86_KERNELS 1
// All 512 bits of the registers: GCC and Clang each say so in their own words.
#if defined(__clang__)
#define VENDRIX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl"), min_vector_width(512)))
#else
#define VENDRIX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,prefer-vector-width=512")))
#endif

__attribute__((target("avx2"))) void keys_avx2(const std::uint8_t* __restrict p_pixels, int p_bytesPerPixel,
                                               int p_count, std::uint32_t* __restrict p_keys)
{
    if (p_bytesPerPixel == 3) {
        VENDRIX_KEYS_LOOP(3)
    } else {
        VENDRIX_KEYS_LOOP(4)
    }
}

VENDRIX_TARGET_AVX512 void keys_avx512(const std::uint8_t* __restrict p_pixels, int p_bytesPerPixel, int p_count,
                                       std::uint32_t* __restrict p_keys)
{
    if (p_bytesPerPixel == 3) {
        VENDRIX_KEYS_LOOP(3)
    } else {
        VENDRIX_KEYS_LOOP(4)
    }
}
#endif

#undef VENDRIX_KEYS_LOOP

void keys_tables(const std::uint8_t* p_pixels, int p_bytesPerPixel, int p_count, std::uint32_t* p_keys)
{
    const std::uint8_t* pixel = p_pixels;
    for (int x = 0; x < p_count; ++x, pixel += p_bytesPerPixel)
        p_keys[x] = color_key(pixel[2], pixel[1], pixel[0]);
}

}  // namespace

void color_keys_of_pixels(vector_kernel p_kernel, const std::uint8_t* p_pixels, int p_bytesPerPixel, int p_count,
                          std::uint32_t* p_keys)
{
    switch (p_kernel) {
#if defined(VENDRIX_X86_KERNELS)
    case vector_kernel::avx512: keys_avx512(p_pixels, p_bytesPerPixel, p_count, p_keys); return;
    case vector_kernel::avx2: keys_avx2(p_pixels, p_bytesPerPixel, p_count, p_keys); return;
#endif
    default: keys_tables(p_pixels, p_bytesPerPixel, p_count, p_keys); return;
    }
}

void color_keys_of_pixels(const std::uint8_t* p_pixels, int p_bytesPerPixel, int p_count, std::uint32_t* p_keys)
{
    color_keys_of_pixels(fastest_vector_kernel(), p_pixels, p_bytesPerPixel, p_count, p_keys);
}

}  // namespace vendrix
