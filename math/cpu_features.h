#pragma once

// Whether this CPU runs AVX2, the wider of the two instruction sets that the
// packet kernels are compiled for (SSE2 is part of every x86-64 CPU). Asked
// once at start by the frame renderer; the tests ask it too.
#if defined(ORBSHADE_X86_SIMD)
namespace {

inline bool cpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace
#endif
