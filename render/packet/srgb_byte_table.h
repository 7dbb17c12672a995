#pragma once

#include <cstdint>

#include "math/dcheck.h"
#include "math/float_bits.h"
#include "math/lanes.h"
#include "render/tone_map.h"

// From an exposure sum above the sRGB linear segment to its pixel byte: the byte
// is the number of thresholds at or below the sum. Sums up to 1 (every sum of
// four exposed samples) find it in a bucket of 2^shift float bit patterns, each
// holding at most one threshold; others by bisection.
struct SrgbByteTable {
    static constexpr int kMostBuckets = 2048;
    float thresholds[256];              // 255 ascending, then a NaN, which is never counted
    uint32_t firstBits;                 // the least float above the linear segment
    uint32_t lastBits;                  // 1.0
    int shift;                          // -1: no buckets, bisection only
    uint32_t bucketByte[kMostBuckets];  // the byte at the bucket's first float
    float bucketNext[kMostBuckets];     // its one threshold above that, or infinity
};

// The thresholds at which the pixel byte first reaches 1, 2, ..., 255, with
// their buckets; computed once from the exact scalar tone map.
const SrgbByteTable& srgbByteTable();

// Internal linkage: the packet kernels call this from the units compiled once
// per instruction set (docs/fast-path.md).
namespace {

// The byte of one channel sum, channelByte(encodeSrgb(sum)): the linear segment
// as the tone map computes it, the power segment by counting the thresholds.
inline uint32_t sumByte(float sum, const SrgbByteTable& table) {
    if (sum <= kSrgbLinearLimit) return channelByte(encodeSrgbLinearSegment(sum));
    if (sum != sum) return 255;  // NaN
    const uint32_t bits = floatBits(sum);
    if (table.shift >= 0 && bits <= table.lastBits) {
        const uint32_t bucket = (bits - table.firstBits) >> table.shift;
        ORBSHADE_DCHECK(bucket < SrgbByteTable::kMostBuckets);
        return table.bucketByte[bucket] + (sum >= table.bucketNext[bucket] ? 1u : 0u);
    }
    uint32_t count = 0;  // branch-free bisection
    for (uint32_t half = 128; half > 0; half >>= 1)
        count += table.thresholds[count + half - 1] <= sum ? half : 0;
    return count;
}

// The byte of `lo`, and whether `hi` (no less than `lo`, both in [0, 1]) has
// the same one: on the linear segment by its formula, above it while `hi` stays
// below the next byte's threshold.
inline bool sameByte(float lo, float hi, const SrgbByteTable& table, uint32_t& byte) {
    byte = sumByte(lo, table);
    return hi <= kSrgbLinearLimit ? channelByte(encodeSrgbLinearSegment(hi)) == byte
                                  : byte == 255 || hi < table.thresholds[byte];
}

#if defined(__AVX2__)
// The bytes of eight sums `lo`, on the lanes where the sums `hi` (each no less
// than its `lo`, both in [0, 1]) have the same byte: both on the linear segment,
// or both in the buckets. Returns those lanes; the others are left to sumByte.
inline int sameByteLanes(vfloat<8> lo, vfloat<8> hi, const SrgbByteTable& table,
                         uint32_t* bytes) {
    const __m256 limit = _mm256_set1_ps(kSrgbLinearLimit);
    // channelByte(encodeSrgbLinearSegment(sum)): no limit or NaN arises below
    // the linear limit.
    const auto linearByte = [](__m256 sum) {
        return _mm256_cvttps_epi32(
            _mm256_mul_ps(_mm256_mul_ps(sum, _mm256_set1_ps(12.92f)), _mm256_set1_ps(255.0f)));
    };
    const __m256i linearLo = linearByte(lo.v), linearHi = linearByte(hi.v);
    const __m256 linear = _mm256_cmp_ps(hi.v, limit, _CMP_LE_OQ);
    __m256i result = linearLo;
    __m256 same =
        _mm256_and_ps(linear, _mm256_castsi256_ps(_mm256_cmpeq_epi32(linearLo, linearHi)));
    if (table.shift >= 0) {
        const __m128i shift = _mm_cvtsi32_si128(table.shift);
        const __m256i first = _mm256_set1_epi32(static_cast<int>(table.firstBits));
        const auto bucketByte = [&](__m256 sum) {
            const __m256i bucket =
                _mm256_srl_epi32(_mm256_sub_epi32(_mm256_castps_si256(sum), first), shift);
            const __m256i byte = _mm256_i32gather_epi32(
                reinterpret_cast<const int*>(table.bucketByte), bucket, 4);
            const __m256 next = _mm256_i32gather_ps(table.bucketNext, bucket, 4);
            // + 1 where the sum reaches the bucket's threshold: a mask is -1.
            return _mm256_sub_epi32(byte,
                                    _mm256_castps_si256(_mm256_cmp_ps(sum, next, _CMP_GE_OQ)));
        };
        // Both ends in the buckets, whose bucket index is then in range.
        const __m256 bucketed =
            _mm256_and_ps(_mm256_cmp_ps(lo.v, limit, _CMP_GT_OQ),
                          _mm256_cmp_ps(hi.v, _mm256_set1_ps(1.0f), _CMP_LE_OQ));
        if (_mm256_movemask_ps(bucketed) != 0) {
            const __m256 safeLo = _mm256_blendv_ps(_mm256_set1_ps(1.0f), lo.v, bucketed);
            const __m256 safeHi = _mm256_blendv_ps(_mm256_set1_ps(1.0f), hi.v, bucketed);
            const __m256i bucketLo = bucketByte(safeLo), bucketHi = bucketByte(safeHi);
            result = _mm256_castps_si256(_mm256_blendv_ps(
                _mm256_castsi256_ps(result), _mm256_castsi256_ps(bucketLo), bucketed));
            same = _mm256_or_ps(
                same, _mm256_and_ps(bucketed, _mm256_castsi256_ps(
                                                  _mm256_cmpeq_epi32(bucketLo, bucketHi))));
        }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), result);
    return _mm256_movemask_ps(same);
}
#endif

}  // namespace
