// The packet kernels' byte of every channel sum above the sRGB linear segment
// up to 2, as each instruction set's kernels compile it, against the tone map's
// channelByte(encodeSrgb(sum)). Prints the mismatches found and exits 1 when
// there are any.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "math/cpu_features.h"
#include "render/packet/srgb_byte_table.h"
#include "render/packet/sum_byte_arrays.h"

int main() {
#if !defined(ORBSHADE_X86_SIMD)
    std::printf("srgb: no packet kernels in this build\n");
    return 0;
#else
    const uint32_t begin = floatBits(std::nextafter(kSrgbLinearLimit, 1.0f));
    const uint32_t end = floatBits(2.0f);
    const bool avx2 = cpuHasAvx2();
    constexpr long long kBlock = 1 << 16;
    unsigned long long mismatches = 0;
#pragma omp parallel for schedule(dynamic) reduction(+ : mismatches)
    for (long long start = begin; start < end; start += kBlock) {
        float sums[kBlock];
        uint32_t bytes[kBlock];
        const int n = static_cast<int>(std::min<long long>(kBlock, end - start));
        for (int i = 0; i < n; ++i) sums[i] = floatFromBits(static_cast<uint32_t>(start + i));
        for (const auto sumBytes : {sse2::sumBytes, avx2::sumBytes}) {
            if (sumBytes == avx2::sumBytes && !avx2) continue;
            sumBytes(sums, bytes, n);
            for (int i = 0; i < n; ++i)
                if (bytes[i] != channelByte(encodeSrgb(sums[i])) && ++mismatches <= 5)
                    std::printf("srgb(%a): %u\n", sums[i], bytes[i]);
        }
    }
    std::printf("srgb: %llu mismatches\n", mismatches);
    return mismatches == 0 ? 0 : 1;
#endif
}
