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

#if defined(VENDRIX_VECTOR_KERNELS)
// The arithmetic loop, inlined into each kernel for each pixel size, so that the compiler sees a
// fixed stride and the kernel's instruction set.
template <int STRIDE>
VENDRIX_INLINE_INTO_KERNEL void arithmetic_keys(const std::uint8_t* __restrict p_pixels, int p_count,
                                                std::uint32_t* __restrict p_keys)
{
    for (int x = 0; x < p_count; ++x) {
        const std::uint8_t* const pixel = p_pixels + STRIDE * x;
        p_keys[x] = spread_bits(pixel[2]) | (spread_bits(pixel[1]) << 1) | (spread_bits(pixel[0]) << 2);
    }
}

VENDRIX_TARGET_AVX2 void keys_avx2(const std::uint8_t* __restrict p_pixels, int p_bytesPerPixel, int p_count,
                                   std::uint32_t* __restrict p_keys)
{
    if (p_bytesPerPixel == 3)
        arithmetic_keys<3>(p_pixels, p_count, p_keys);
    else
        arithmetic_keys<4>(p_pixels, p_count, p_keys);
}

VENDRIX_TARGET_AVX512 void keys_avx512(const std::uint8_t* __restrict p_pixels, int p_bytesPerPixel, int p_count,
                                       std::uint32_t* __restrict p_keys)
{
    if (p_bytesPerPixel == 3)
        arithmetic_keys<3>(p_pixels, p_count, p_keys);
    else
        arithmetic_keys<4>(p_pixels, p_count, p_keys);
}
#endif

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
#if defined(VENDRIX_VECTOR_KERNELS)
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
