// The full sweeps of the correctly rounded exp and pow against MPFR:
//   exact_math_sweep exp            every binary32 input
//   exact_math_sweep pow-bases      every x in [0, 1.5] for a table of exponents
//   exact_math_sweep pow-integers   every integer exponent from -1024 to 1024 on
//                                   200000 bases near 1 and 2000 others each
//   exact_math_sweep srgb           the packet kernels' byte of every sum above the
//                                   sRGB linear segment up to 2, against the tone map
//   exact_math_sweep pow-random N   N seeded random pairs (and N/10 through the
//                                   exact path alone)
// Prints the mismatches found and exits 1 when there are any.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/float_bits.h"
#include "render/frame_renderer.h"
#include "render/packet_rows.h"
#include "tests/math/mpfr_reference.h"

namespace {

// The packet kernels' byte lookup against channelByte(encodeSrgb(s)).
unsigned long long sweepSrgb() {
#if !defined(ORBSHADE_X86_SIMD)
    return 0;  // no packet kernels in this build
#else
    const uint32_t begin = floatBits(std::nextafter(kSrgbLinearLimit, 1.0f));
    const uint32_t end = floatBits(2.0f);
    constexpr uint32_t kBlock = 1 << 16;
    unsigned long long mismatches = 0;
#pragma omp parallel for schedule(dynamic) reduction(+ : mismatches)
    for (long long start = begin; start < end; start += kBlock) {
        float sums[kBlock];
        uint32_t bytes[kBlock];
        const int n = static_cast<int>(std::min<long long>(kBlock, end - start));
        for (int i = 0; i < n; ++i) sums[i] = floatFromBits(static_cast<uint32_t>(start + i));
        for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2}) {
            if (level > bestSimdLevel()) continue;
            (level == SimdLevel::Sse2 ? sumBytesSse2 : sumBytesAvx2)(sums, bytes, n);
            for (int i = 0; i < n; ++i)
                if (bytes[i] != channelByte(encodeSrgb(sums[i]))) {
                    if (++mismatches <= 5) std::printf("srgb(%a): %u\n", sums[i], bytes[i]);
                }
        }
    }
    return mismatches;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: exact_math_sweep exp | pow-bases | pow-integers | srgb | "
                     "pow-random N\n");
        return 2;
    }
    const char* what = argv[1];
    unsigned long long mismatches = 0;
    if (std::strcmp(what, "exp") == 0) {
        constexpr int kParts = 256;
#pragma omp parallel for schedule(dynamic) reduction(+ : mismatches)
        for (int part = 0; part < kParts; ++part) mismatches += sweepExp(kParts, part);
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
    } else if (std::strcmp(what, "srgb") == 0) {
        mismatches = sweepSrgb();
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
