#pragma once
// Which vector instructions this processor offers, for the few loops that have copies built for
// them. Every copy gives exactly the results of the plain one.

// Compilers that build copies of a function for other instruction sets on x86 (GCC, Clang):
// VENDRIX_TARGET_AVX2 and VENDRIX_TARGET_AVX512 mark such a copy; a body they inline is
// vectorised for that set. AVX-512 copies use all 512 bits, which GCC and Clang each ask for in
// their own words.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VENDRIX_VECTOR_KERNELS 1
#define VENDRIX_TARGET_AVX2 __attribute__((target("avx2")))
#if defined(__clang__)
#define VENDRIX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl"), min_vector_width(512)))
#else
#define VENDRIX_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,prefer-vector-width=512")))
#endif
#define VENDRIX_INLINE_INTO_KERNEL inline __attribute__((always_inline))
#endif

namespace vendrix {

// The instruction sets a loop may have a copy for: none beyond the build's own, AVX2, or
// AVX-512 (its foundation, byte-and-word and vector-length parts).
enum class vector_kernel { plain, avx2, avx512 };

// True when this processor can run p_kernel.
bool vector_kernel_supported(vector_kernel p_kernel);
// The widest kernel this processor can run.
vector_kernel fastest_vector_kernel();

}  // namespace vendrix
