#pragma once
// Which vector instructions this processor offers, for the few loops that have copies built for
// them. Every copy gives exactly the results of the plain one.
namespace vendrix {

// The instruction sets a loop may have a copy for: none beyond the build's own, AVX2, or
// AVX-512 (its foundation, byte-and-word and vector-length parts).
enum class vector_kernel { plain, avx2, avx512 };

// True when this processor can run p_kernel.
bool vector_kernel_supported(vector_kernel p_kernel);
// The widest kernel this processor can run.
vector_kernel fastest_vector_kernel();

}  // namespace vendrix
