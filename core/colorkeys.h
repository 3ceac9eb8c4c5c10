#pragma once
// The table keys (color_key) of whole rows of 24- or 32-bit pixels at once, with the widest vector
// instructions the processor has: both pixel loops of the reduction start from them.
#include <cstdint>

#include "processorfeatures.h"

namespace vendrix {

// Writes to p_keys[0..p_count) the keys of the p_count pixels at p_pixels, stored blue, green,
// red (and a fourth byte when p_bytesPerPixel is 4), with the fastest kernel: byte tables one pixel
// at a time (plain), or arithmetic on 8 (AVX2) or 16 (AVX-512) pixels at a time.
void color_keys_of_pixels(const std::uint8_t* p_pixels, int p_bytesPerPixel, int p_count, std::uint32_t* p_keys);
// The same with the kernel p_kernel, which must be supported.
void color_keys_of_pixels(vector_kernel p_kernel, const std::uint8_t* p_pixels, int p_bytesPerPixel, int p_count,
                          std::uint32_t* p_keys);

}  // namespace vendrix
