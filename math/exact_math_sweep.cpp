// The full sweeps of the correctly rounded exp and pow against MPFR:
//   exact_math_sweep exp            every binary32 input
//   exact_math_sweep exp-bounds     the lane bounds on exp at every x <= 0,
//                                   at each instruction set this CPU has
//   exact_math_sweep pow-bases      every x in [0, 1.5] for a table of exponents
//   exact_math_sweep pow-integers   every integer exponent from -1024 to 1024 on
//                                   200000 bases near 1 and 2000 others each
//   exact_math_sweep pow-random N   N seeded random pairs (and N/10 through the
//                                   exact path alone)
// Prints the mismatches found and exits 1 when there are any.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(ORBSHADE_X86_SIMD)
#include "math/cpu_features.h"
#include "math/exact_math_lanes_arrays.h"
#include "math/exp_bounds_check.h"
#include "math/exp_bounds_lanes.h"
#endif
#include "math/mpfr_reference.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: exact_math_sweep exp | exp-bounds | pow-bases | pow-integers | "
                     "pow-random N\n");
        return 2;
    }
    const char* what = argv[1];
    unsigned long long mismatches = 0;
    if (std::strcmp(what, "exp") == 0) {
        constexpr int kParts = 256;
#pragma omp parallel for schedule(dynamic) reduction(+ : mismatches)
        for (int part = 0; part < kParts; ++part) mismatches += sweepExp(kParts, part);
#if defined(ORBSHADE_X86_SIMD)
    } else if (std::strcmp(what, "exp-bounds") == 0) {
        // Every float of [-80, 0]; below it the bounds are [0, 2^-115] and
        // exactExp(-80) bounds exactExp there.
        const uint32_t first = floatBits(-0.0f), last = floatBits(kExpBoundsLeast);
        constexpr uint32_t kParts = 1024;
        const uint32_t part = (last - first) / kParts + 1;
        ExpBoundsArray levels[2] = {sse2::expBoundsArray, avx2::expBoundsArray};
        const int levelCount = cpuHasAvx2() ? 2 : 1;
#pragma omp parallel for collapse(2) schedule(dynamic) reduction(+ : mismatches)
        for (int level = 0; level < levelCount; ++level)
            for (uint32_t p = 0; p < kParts; ++p) {
                const uint64_t from = uint64_t{first} + uint64_t{p} * part;
                const uint64_t to = std::min<uint64_t>(from + part - 1, last);
                if (from <= to)
                    mismatches +=
                        expBoundsMismatches(levels[level], static_cast<uint32_t>(from),
                                            static_cast<uint32_t>(to), 1);
            }
        if (!(exactExp(kExpBoundsLeast) < kExpBoundsBelowLeast)) ++mismatches;
        for (const float x :
             {-80.00001f, -100.0f, -1e30f, -std::numeric_limits<float>::infinity()})
            mismatches +=
                expBoundsMismatches(levels[levelCount - 1], floatBits(x), floatBits(x), 1);
#endif
    } else if (std::strcmp(what, "pow-bases") == 0) {
        const float exponents[] = {0.4166667f, 0.0f,    0.5f,     1.0f,    2.0f,    3.0f,
                                   15.0f,      20.0f,   60.0f,    120.0f,  1000.0f, -1.0f,
                                   -2.5f,      7.3f,    -0.013f,  1025.0f, 33.33f,  -17.0f,
                                   1024.0f,    1023.0f, -1024.0f, 1016.0f, -1010.0f};
        const int count = sizeof exponents / sizeof exponents[0];
        constexpr int kParts = 64;
#pragma omp parallel for collapse(2) schedule(dynamic) reduction(+ : mismatches)
        for (int i = 0; i < count; ++i)
            for (int part = 0; part < kParts; ++part)
                mismatches += sweepPowOverBase(exponents[i], kParts, part);
    } else if (std::strcmp(what, "pow-integers") == 0) {
        constexpr int kParts = 64;  // interleaved samples of the same spread
#pragma omp parallel for schedule(dynamic) reduction(+ : mismatches)
        for (int part = 0; part < kParts; ++part)
            mismatches += sweepPowIntegerExponents(200000 / kParts, 2000 / kParts, part);
    } else if (std::strcmp(what, "pow-random") == 0 && argc == 3) {
        const unsigned long long n = std::strtoull(argv[2], nullptr, 10);
        constexpr int kParts = 1000;
#pragma omp parallel for schedule(dynamic) reduction(+ : mismatches)
        for (int part = 0; part < kParts; ++part) {
            mismatches += sweepPowRandom(1000 + part, n / kParts);
            mismatches += sweepPowAccurateRandom(5000 + part, n / kParts / 10);
        }
    } else {
        std::fprintf(stderr, "exact_math_sweep: unknown sweep %s\n", what);
        return 2;
    }
    std::printf("%s: %llu mismatches\n", what, mismatches);
    return mismatches == 0 ? 0 : 1;
}
