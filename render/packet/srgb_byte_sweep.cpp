// The packet kernels' byte of every channel sum above the sRGB linear segment
// up to 2, against the tone map's channelByte(encodeSrgb(sum)). Prints the
// mismatches found and exits 1 when there are any.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "render/packet/srgb_byte_table.h"

int main() {
    const uint32_t begin = floatBits(std::nextafter(kSrgbLinearLimit, 1.0f));
    const uint32_t end = floatBits(2.0f);
    const SrgbByteTable& table = srgbByteTable();
    constexpr long long kBlock = 1 << 16;
    unsigned long long mismatches = 0;
#pragma omp parallel for schedule(dynamic) reduction(+ : mismatches)
    for (long long start = begin; start < end; start += kBlock) {
        const long long stop = std::min<long long>(start + kBlock, end);
        for (long long bits = start; bits < stop; ++bits) {
            const float sum = floatFromBits(static_cast<uint32_t>(bits));
            const uint32_t byte = sumByte(sum, table);
            if (byte != channelByte(encodeSrgb(sum)) && ++mismatches <= 5)
                std::printf("srgb(%a): %u\n", sum, byte);
        }
    }
    std::printf("srgb: %llu mismatches\n", mismatches);
    return mismatches == 0 ? 0 : 1;
}
