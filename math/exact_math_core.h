#pragma once

// The fast paths of the correctly rounded exp and pow, written once for `double`
// and for the double lanes of the packet kernels, so that the scalar and the
// vector forms perform the same IEEE operations on every lane and give the same
// bits. Each path returns a double whose relative error is bounded by the
// tolerance beside it; the caller rounds to float only when both ends of that
// error interval round to the same float, and otherwise takes the exact path.
//
// Internal linkage on purpose, as in math/lanes.h: these are compiled once per
// instruction set.

#include <cstdint>

#include "math/exact_math.h"
#include "math/float_bits.h"

namespace {

template <class R>
R bitConstant(uint64_t bits);
template <>
inline double bitConstant<double>(uint64_t bits) {
    return doubleFromBits(bits);
}
inline double bitsShiftRight52(double a) { return doubleFromBits(doubleBits(a) >> 52); }
inline double bitsShiftLeft52(double a) { return doubleFromBits(doubleBits(a) << 52); }
inline double bitsAdd(double a, double b) {
    return doubleFromBits(doubleBits(a) + doubleBits(b));
}
inline double bitsSub(double a, double b) {
    return doubleFromBits(doubleBits(a) - doubleBits(b));
}
inline double bitsAnd(double a, double b) {
    return doubleFromBits(doubleBits(a) & doubleBits(b));
}
inline double bitsOr(double a, double b) {
    return doubleFromBits(doubleBits(a) | doubleBits(b));
}
inline double select(bool m, double a, double b) { return m ? a : b; }
inline double absolute(double a) {
    return doubleFromBits(doubleBits(a) & ~(uint64_t(1) << 63));
}

// Guards of the scalar and the lane forms alike. |x| > 104 makes e^x overflow or
// round to 0 (e^104 > 2^150, e^-104 < 2^-150, below half the least subnormal).
constexpr float kExpLargestMagnitude = 104.0f;
// On the log path, z = y log2 x beyond these makes x^y overflow (2^128.5 >
// 2^128) or round to 0 (2^-151.5 < 2^-150): z's own error, below 2^-43 there
// (the bound of kLogPowerToleranceScale below), cannot carry it back.
constexpr double kPowOverflowLog2 = 128.5;
constexpr double kPowUnderflowLog2 = -151.5;
// Square and multiply below this result is far below float range: the power
// rounds to 0 (or its inverse overflows) whatever the accumulated error.
constexpr double kSquaringUnderflow = 0x1p-1000;

// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 to an integer, and
// leaves that integer in the low bits of the sum.
constexpr double kRoundingShifter = 0x1.8p52;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
// ln 2 = kLn2Head + kLn2Tail, the head with 32 bits so that k * kLn2Head is exact.
constexpr double kLn2Head = 0x1.62e42feep-1;
constexpr double kLn2Tail = 0x1.a39ef35793c76p-33;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// Tolerances: bounds on the relative error of the returned double, each at
// least twice the error analysis below (u = 2^-53), with room for the rounding
// test's own two roundings of v -+ v * tolerance (u each). The exact math tests
// measure each path against MPFR at its worst inputs.
//
// exp (expFast, scaledExp): the table entry u, the final sum u, the polynomial's
// truncation 0.31 u, its rounding and that of r below 0.02 u: 2.33 u < 2^-51.7.
// The tolerance 2^-50 is 3.4 times that.
constexpr double kExpTolerance = 0x1p-50;
// Square and multiply (integerPowerFast) for 1 <= n <= 1024: each squaring
// doubles the relative error already made, so that base^(2^k) carries 2^k - 1
// roundings and each of the w - 1 products of the w set bits one more: the
// result is x^n times a product of n - 1 factors (1 + d), |d| <= u, and 1 / p
// adds one. The error is below (1 + u)^n - 1 < n u (1 + 2^-42), largest for the
// largest n (2^-43 at 1024), and nearly reached for bases near 1, where no
// error cancels. The tolerance (n + 1) 2^-52 leaves (2n + 1) u after the test's
// own rounding: more than twice the bound.
inline double integerPowerTolerance(uint32_t n) { return (n + 1.0) * 0x1p-52; }
// The log path (yLog2Fast, then exp2Fast) for z = y log2 x: ln m carries 2.1 u
// (s, the last sum, 0.08 u from the series), log2 m 1.7 u more (1 / ln 2 and the
// product), y * log2 m u more, and the sum z = y e + y log2 m u |z|; with
// |y log2 m| <= |z| that makes |dz| <= 5.8 u |z|, a relative error of
// ln 2 * 5.8 u |z| = 4.02 u |z| in 2^z, and exp2Fast adds 2.34 u: in all below
// 4.1 u (|z| + 1). The tolerance 8 u (|z| + 1) is 1.95 times that.
constexpr double kLogPowerToleranceScale = 0x1p-50;  // times (|y log2 x| + 1)

// 2^(j/64) for j = 0 to 63, rounded to nearest.
// clang-format off
alignas(32) constexpr double kExp2Table[64] = {
    0x1p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92dep+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cdp+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e5p+0,
    0x1.9c49182a3f09p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e454p+0, 0x1.fa7c1819e90d8p+0,
};
// clang-format on

// The table entry for the integer k held in the low bits of k + kRoundingShifter.
inline double tableEntry(const double* table, double shifted) {
    return table[doubleBits(shifted) & 63];
}

// e^r - 1 for |r| <= ln2 / 128: degree 5, truncation error below 2^-54.
template <class R>
R expMinusOne(R r) {
    R p = R(1.0 / 120);
    p = p * r + R(1.0 / 24);
    p = p * r + R(1.0 / 6);
    p = p * r + R(0.5);
    p = p * r + R(1.0);
    return p * r;
}

// 2^k for the integer k held in the low bits of k + kRoundingShifter.
template <class R>
R pow2FromShifted(R shifted) {
    const R k = bitsSub(shifted, R(kRoundingShifter));
    return bitsShiftLeft52(bitsAdd(k, bitConstant<R>(1023)));
}

// 2^(k/64) * e^r for the integer k held in `shifted` and |r| <= ln2 / 128:
// 2^(k div 64) * T[k mod 64] * (1 + q), formed as T + T * q. Relative error:
// the table entry 2^-53, q 2^-54.7 + 2^-60, the product and the sum 2^-53 more,
// below 2^-51.7 in all.
template <class R>
R scaledExp(R shifted, R k, R r) {
    const R j = bitsOr(bitsAnd(shifted, bitConstant<R>(63)), R(0x1p52)) - R(0x1p52);
    const R whole = (k - j) * R(1.0 / 64) + R(kRoundingShifter);
    const R entry = tableEntry(kExp2Table, shifted);
    return (entry + entry * expMinusOne(r)) * pow2FromShifted(whole);
}

// e^x for the widened float x, |x| <= 104.
template <class R>
R expFast(R x) {
    const R shifted = x * R(64.0 * kInvLn2) + R(kRoundingShifter);
    const R k = shifted - R(kRoundingShifter);
    // x - k * head / 64 is exact: both are multiples of 2^-39 and the difference
    // is below 2^-7.
    const R r = (x - k * R(kLn2Head / 64)) - k * R(kLn2Tail / 64);
    return scaledExp(shifted, k, r);
}

// 2^z for kExp2FastLeast <= z <= kExp2FastLargest.
constexpr double kExp2FastLeast = -160.0;
constexpr double kExp2FastLargest = 140.0;
template <class R>
R exp2Fast(R z) {
    const R shifted = z * R(64.0) + R(kRoundingShifter);
    const R k = shifted - R(kRoundingShifter);
    const R f = z - k * R(1.0 / 64);  // exact
    return scaledExp(shifted, k, f * R(kLn2));
}

// y * log2(x) for the widened positive, finite float x and finite y.
template <class R>
R yLog2Fast(R x, R y) {
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)).
    const R biased = bitsShiftRight52(x);
    const R e0 = bitsOr(biased, bitConstant<R>(0x4330000000000000u)) - R(0x1p52 + 1023.0);
    const R m0 = bitsOr(bitsAnd(x, bitConstant<R>(0x000FFFFFFFFFFFFFu)),
                        bitConstant<R>(0x3FF0000000000000u));
    const auto big = m0 > R(kSqrt2);  // a bool, or a mask of double lanes
    const R m = select(big, m0 * R(0.5), m0);
    const R e = select(big, e0 + R(1.0), e0);
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.1716; m - 1 and m + 1
    // are exact.
    const R s = (m - R(1.0)) / (m + R(1.0));
    const R s2 = s * s;
    R q = R(1.0 / 23);
    q = q * s2 + R(1.0 / 21);
    q = q * s2 + R(1.0 / 19);
    q = q * s2 + R(1.0 / 17);
    q = q * s2 + R(1.0 / 15);
    q = q * s2 + R(1.0 / 13);
    q = q * s2 + R(1.0 / 11);
    q = q * s2 + R(1.0 / 9);
    q = q * s2 + R(1.0 / 7);
    q = q * s2 + R(1.0 / 5);
    q = q * s2 + R(1.0 / 3);
    const R twoS = s + s;
    const R lnM = twoS + (twoS * s2) * q;
    // y * e is exact (24 by 8 bits); |y log2 m| <= |y log2 x|.
    return y * e + y * (lnM * R(kInvLn2));
}

// x^n by square and multiply, for 1 <= n <= kLargestSquaringExponent.
template <class R>
__attribute__((always_inline)) inline R integerPowerFast(R x, uint32_t n) {
    R base = x;
    R result = R(1.0);
    for (;;) {
        if (n & 1u) result = result * base;
        n >>= 1;
        if (n == 0) return result;
        base = base * base;
    }
}

}  // namespace
