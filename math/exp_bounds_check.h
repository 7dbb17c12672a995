#pragma once

#include <cstdint>
#include <cstdio>

#include "math/exact_math.h"
#include "math/float_bits.h"

// The check of the exp bounds (exp_bounds_lanes.h) against exactExp, shared by
// the full sweep and the thinned one of the test command.
using ExpBoundsArray = void (*)(const float* x, float* lo, float* hi, int count);

// The floats of bit patterns first, first + step, ... up to last (negative
// floats: the bit patterns grow with the magnitude) for which lo <= exactExp(x)
// <= hi fails, each printed, the first few of them.
inline unsigned long long expBoundsMismatches(ExpBoundsArray bounds, uint32_t first,
                                              uint32_t last, uint32_t step) {
    constexpr int kBatch = 1024;  // a multiple of every lane count
    float x[kBatch], lo[kBatch], hi[kBatch];
    unsigned long long mismatches = 0;
    uint64_t bits = first;
    while (bits <= last) {
        int n = 0;
        for (; n < kBatch && bits <= last; ++n, bits += step)
            x[n] = floatFromBits(static_cast<uint32_t>(bits));
        for (int i = n; i < kBatch; ++i) x[i] = -0.0f;
        bounds(x, lo, hi, kBatch);
        for (int i = 0; i < n; ++i) {
            const float e = exactExp(x[i]);
            if (lo[i] <= e && e <= hi[i]) continue;
            if (++mismatches <= 10)
                std::printf("exp bounds at %a: [%a, %a] misses %a\n", x[i], lo[i], hi[i], e);
        }
    }
    return mismatches;
}
