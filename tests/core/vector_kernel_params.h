#pragma once
// Tests of loops with vector copies run once for each kernel, under the kernel's name; a kernel
// this processor cannot run is reported as a named skip.
#include <gtest/gtest.h>

#include <string>

#include "processorfeatures.h"

namespace vendrix_test {

inline std::string vector_kernel_name(vendrix::vector_kernel p_kernel)
{
    switch (p_kernel) {
    case vendrix::vector_kernel::plain: return "plain";
    case vendrix::vector_kernel::avx2: return "avx2";
    case vendrix::vector_kernel::avx512: return "avx512";
    }
    return "unknown";
}

class vector_kernel_test : public testing::TestWithParam<vendrix::vector_kernel> {
protected:
    void SetUp() override
    {
        if (!vendrix::vector_kernel_supported(GetParam()))
            GTEST_SKIP() << "this processor cannot run the " << vector_kernel_name(GetParam()) << " kernel";
    }
};

}  // namespace vendrix_test

// Instantiates the vector_kernel_test suite p_suite for every kernel, named after it.
#define VENDRIX_FOR_EVERY_VECTOR_KERNEL(p_suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(                                                                                         \
        kernels, p_suite,                                                                                             \
        testing::Values(vendrix::vector_kernel::plain, vendrix::vector_kernel::avx2, vendrix::vector_kernel::avx512), \
        [](const testing::TestParamInfo<vendrix::vector_kernel>& p_info) {                                            \
            return vendrix_test::vector_kernel_name(p_info.param);                                                    \
        })
