#pragma once

// Cheap bounds on the correctly rounded e^x for x <= 0, in float lanes: where
// both ends of a result lead to the same pixel byte, the byte is decided
// without the exact exp. Internal linkage, as in math/lanes.h.
//
// For x in [-80, 0): e^x = 2^k e^r with k = round(x log2 e) and r = x - k ln 2
// (in two parts, so that k ln2High is exact), |r| <= 0.347; e^r by its Taylor
// polynomial of degree 7, whose truncation is below 2^-26 of it, and whose
// float evaluation errs by a few units of 2^-24; 2^k is exact. Widened by 2^-19
// of itself each side, 32 units of 2^-24, and the upper end kept at 1 (e^x <= 1
// here). The sweep (exact_math_sweep exp-bounds) checks lo <= exactExp(x) <= hi
// on every float of [-80, 0]. Below -80, exactExp(x) <= exactExp(-80) < 2^-115
// (exp and its correct rounding are monotone); at 0 and -0 both ends are 1.

#include "math/lanes.h"

namespace {

template <int N>
struct ExpBounds {
    vfloat<N> lo, hi;
};

constexpr float kExpBoundsLeast = -80.0f;
constexpr float kExpBoundsBelowLeast = 0x1p-115f;
constexpr float kExpBoundsWidening = 0x1p-19f;

// `x` must be <= 0 or -0 (or -infinity) on every lane, never NaN.
template <int N>
__attribute__((always_inline)) inline ExpBounds<N> expBoundsLanes(vfloat<N> x) {
    using F = vfloat<N>;
    const vmask<N> below = x < F(kExpBoundsLeast);
    const F xc = select(below, F(kExpBoundsLeast), x);
    // Round to the nearest integer: |x log2 e| < 2^22 here.
    const F k = (xc * F(1.44269502f) + F(0x1.8p23f)) - F(0x1.8p23f);
    const F r = (xc - k * F(0.693359375f)) - k * F(-2.12194440e-4f);
    F p(1.0f / 5040.0f);
    p = p * r + F(1.0f / 720.0f);
    p = p * r + F(1.0f / 120.0f);
    p = p * r + F(1.0f / 24.0f);
    p = p * r + F(1.0f / 6.0f);
    p = p * r + F(0.5f);
    p = p * r + F(1.0f);
    p = p * r + F(1.0f);
    const F approx = p * powerOfTwo(k);
    const F lo = approx * F(1.0f - kExpBoundsWidening);
    const F hi = minOfNumbers(approx * F(1.0f + kExpBoundsWidening), F(1.0f));
    const vmask<N> zero = x == F(0.0f);
    return {select(zero, F(1.0f), select(below, F(0.0f), lo)),
            select(zero, F(1.0f), select(below, F(kExpBoundsBelowLeast), hi))};
}

}  // namespace
