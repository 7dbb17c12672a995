#pragma once

// The exposure and sRGB bytes of render/tone_map.h for a packet of pixels, with
// the byte decided from bounds on the exposure sum where they settle it.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include <cstdint>

#include "math/exact_math_lanes.h"
#include "math/exp_bounds_lanes.h"
#include "math/lanes.h"
#include "render/packet/srgb_byte_table.h"

namespace {

template <int N>
vfloat<N> exposed(vfloat<N> sum, vfloat<N> radiance) {
    using F = vfloat<N>;
    // A channel of exactly 0 adds exactly 0 (sums are never -0).
    if (all(radiance == F(0.0f))) return sum;
    return sum + (F(1.0f) - expLanes(-radiance)) * F(0.25f);
}

// The bytes of the lanes in `lanes` from the exact exposure sums.
template <int N>
void exactBytes(const vfloat<N> (&radiance)[4], const SrgbByteTable& table, int lanes,
                uint32_t* bytes) {
    vfloat<N> sum(0.0f);
    for (const vfloat<N>& r : radiance) sum = exposed(sum, r);
    alignas(32) float sums[N];
    sum.store(sums);
    for (; lanes != 0; lanes &= lanes - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(lanes));
        bytes[i] = sumByte(sums[i], table);
    }
}

// One channel's bytes for the first `count` lanes from its four samples'
// radiance, in sample order. The exposure sum is first bracketed: each sample
// adds (1 - e) * 0.25 with e the correctly rounded exp(-radiance), and rounded
// + - * are monotone, so the sums formed in the same order from the bounds on e
// (math/exp_bounds_lanes.h) hold the exact sum between them; the byte is
// monotone in the sum, so where both ends give one byte it is the pixel's. The
// other lanes, and those with a radiance that is negative or NaN, take the
// exact sums.
template <int N>
void channelBytes(const vfloat<N> (&radiance)[4], const SrgbByteTable& table, int count,
                  uint32_t* bytes) {
    using F = vfloat<N>;
    vmask<N> bounded = allLanes<N>();
    for (const F& r : radiance) bounded = bounded & (r >= F(0.0f));  // not for NaN
    F lo(0.0f), hi(0.0f);
    for (const F& r : radiance) {
        const ExpBounds<N> e = expBoundsLanes(select(bounded, -r, F(0.0f)));
        lo = lo + (F(1.0f) - e.hi) * F(0.25f);
        hi = hi + (F(1.0f) - e.lo) * F(0.25f);
    }
    alignas(32) float low[N], high[N];
    lo.store(low);
    hi.store(high);
    int exact = ~laneBits(bounded) & ((1 << count) - 1);
#if defined(__AVX2__)
    if constexpr (N == 8) {
        exact |= ~sameByteLanes(lo, hi, table, bytes) & ((1 << count) - 1);
        if (exact != 0) exactBytes(radiance, table, exact, bytes);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        if (!sameByte(low[i], high[i], table, bytes[i])) exact |= 1 << i;
    if (exact != 0) exactBytes(radiance, table, exact, bytes);
}

}  // namespace
