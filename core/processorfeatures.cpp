// The processor's vector instructions, looked up once.
#include "processorfeatures.h"

namespace vendrix {

namespace {

// Checks the widest set first, so AVX-512 is chosen over AVX2 whenever both run; plain needs no
// check.
vector_kernel find_fastest_vector_kernel()
{
    if (vector_kernel_supported(vector_kernel::avx512))
        return vector_kernel::avx512;
    if (vector_kernel_supported(vector_kernel::avx2))
        return vector_kernel::avx2;
    return vector_kernel::plain;
}

}  // namespace

bool vector_kernel_supported(vector_kernel p_kernel)
{
    switch (p_kernel) {
    case vector_kernel::plain: return true;
#if defined(VENDRIX_VECTOR_KERNELS)
    // Without VENDRIX_VECTOR_KERNELS these cases are absent and AVX2 and AVX-512 fall to default,
    // reported as unsupported.
    case vector_kernel::avx2: return __builtin_cpu_supports("avx2");
    case vector_kernel::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl");
#endif
    default: return false;
    }
}

vector_kernel fastest_vector_kernel()
{
    // A function-local static, so the processor is queried once, on the first call.
    static const vector_kernel fastest = find_fastest_vector_kernel();
    return fastest;
}

}  // namespace vendrix
