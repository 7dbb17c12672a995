// The packet kernels' byte of every channel sum from 0 up to 2, as each
// instruction set's kernels compile it, against the tone map's
// channelByte(encodeSrgb(sum)); and the tone map's byte never falling as the
// sum grows, which the exposure bounds of the row kernels rely on. Prints the
// mismatches found and exits 1 when there are any.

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
    const uint32_t begin = floatBits(0.0f);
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
        uint32_t previous =
            start == begin
                ? 0
                : channelByte(encodeSrgb(floatFromBits(static_cast<uint32_t>(start - 1))));
        for (int i = 0; i < n; ++i) {
            const uint32_t byte = channelByte(encodeSrgb(sums[i]));
            if (byte < previous && ++mismatches <= 5)
                std::printf("srgb falls at %a: %u after %u\n", sums[i], byte, previous);
            previous = byte;
        }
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
