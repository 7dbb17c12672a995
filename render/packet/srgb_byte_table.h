#pragma once

#include <cstdint>

#include "math/float_bits.h"
#include "render/tone_map.h"

// From an exposure sum above the sRGB linear segment to its pixel byte: the byte
// is the number of thresholds at or below the sum. Sums up to 1 (every sum of
// four exposed samples) find it in a bucket of 2^shift float bit patterns, each
// holding at most one threshold; others by bisection.
struct SrgbByteTable {
    static constexpr int kMostBuckets = 2048;
    float thresholds[256];             // 255 ascending, then a NaN, which is never counted
    uint32_t firstBits;                // the least float above the linear segment
    uint32_t lastBits;                 // 1.0
    int shift;                         // -1: no buckets, bisection only
    uint8_t bucketByte[kMostBuckets];  // the byte at the bucket's first float
    float bucketNext[kMostBuckets];    // its one threshold above that, or infinity
};

// The thresholds at which the pixel byte first reaches 1, 2, ..., 255, with
// their buckets; computed once from the exact scalar tone map.
const SrgbByteTable& srgbByteTable();

// Internal linkage on purpose, as in math/lanes.h: the packet kernels call this
// from translation units compiled for different instruction sets.
namespace {

// The byte of one channel sum, channelByte(encodeSrgb(sum)): the linear segment
// as the tone map computes it, the power segment by counting the thresholds.
inline uint32_t sumByte(float sum, const SrgbByteTable& table) {
    if (sum <= kSrgbLinearLimit) return channelByte(encodeSrgbLinearSegment(sum));
    if (sum != sum) return 255;  // NaN
    const uint32_t bits = floatBits(sum);
    if (table.shift >= 0 && bits <= table.lastBits) {
        const uint32_t bucket = (bits - table.firstBits) >> table.shift;
        return table.bucketByte[bucket] + (sum >= table.bucketNext[bucket] ? 1u : 0u);
    }
    uint32_t count = 0;  // branch-free bisection
    for (uint32_t half = 128; half > 0; half >>= 1)
        count += table.thresholds[count + half - 1] <= sum ? half : 0;
    return count;
}

}  // namespace
