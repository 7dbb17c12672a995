#pragma once

// The fast paths of the correctly rounded exp and pow, written once for `double`
// and for the double lanes of the packet kernels, so that the scalar and the
// vector forms perform the same IEEE operations on every lane and give the same
// bits. Each path returns a double whose relative error is bounded by the
// tolerance beside it; the caller rounds to float only when both ends of that
// error interval round to the same float, and otherwise takes the exact path.
//
// Internal linkage on purpose, as in simd.h: these are compiled once per
// instruction set.

#include <cstdint>
#include <cstring>

namespace {

inline uint64_t bitsOf(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline double fromBitsOf(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

template <class R>
R bitConstant(uint64_t bits);
template <>
inline double bitConstant<double>(uint64_t bits) {
    return fromBitsOf(bits);
}
inline double bitsShiftRight52(double a) { return fromBitsOf(bitsOf(a) >> 52); }
inline double bitsShiftLeft52(double a) { return fromBitsOf(bitsOf(a) << 52); }
inline double bitsAdd(double a, double b) { return fromBitsOf(bitsOf(a) + bitsOf(b)); }
inline double bitsSub(double a, double b) { return fromBitsOf(bitsOf(a) - bitsOf(b)); }
inline double bitsAnd(double a, double b) { return fromBitsOf(bitsOf(a) & bitsOf(b)); }
inline double bitsOr(double a, double b) { return fromBitsOf(bitsOf(a) | bitsOf(b)); }
inline double select(bool m, double a, double b) { return m ? a : b; }
inline double absolute(double a) { return fromBitsOf(bitsOf(a) & ~(uint64_t(1) << 63)); }

// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 to an integer, and
// leaves that integer in the low bits of the sum.
constexpr double kRoundingShifter = 0x1.8p52;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
// ln 2 = kLn2Head + kLn2Tail, the head with 32 bits so that k * kLn2Head is exact.
constexpr double kLn2Head = 0x1.62e42feep-1;
constexpr double kLn2Tail = 0x1.a39ef35793c76p-33;
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// Tolerances (relative error bounds of the returned double, with a margin of at
// least three over the error analysis; checked against MPFR by the sweeps).
constexpr double kExpTolerance = 0x1p-50;
constexpr double kIntegerPowerTolerance = 0x1p-47;
constexpr double kLogPowerToleranceScale = 0x1p-50;  // times (|y log2 x| + 1)
// Integer exponents up to this take the square-and-multiply path.
constexpr uint32_t kLargestSquaringExponent = 1024;

// e^r for |r| <= ln2 / 2: Taylor polynomial of degree 13, error below 2^-56.
template <class R>
R expPolynomial(R r) {
    R p = R(0x1.6124613a86d09p-33);  // 1/13!
    p = p * r + R(0x1.1eed8eff8d898p-29);
    p = p * r + R(0x1.ae64567f544e4p-26);
    p = p * r + R(0x1.27e4fb7789f5cp-22);
    p = p * r + R(0x1.71de3a556c734p-19);
    p = p * r + R(0x1.a01a01a01a01ap-16);
    p = p * r + R(0x1.a01a01a01a01ap-13);
    p = p * r + R(0x1.6c16c16c16c17p-10);
    p = p * r + R(0x1.1111111111111p-7);
    p = p * r + R(0x1.5555555555555p-5);
    p = p * r + R(0x1.5555555555555p-3);
    p = p * r + R(0.5);
    p = p * r + R(1.0);
    p = p * r + R(1.0);
    return p;
}

// 2^k for the integer k held in the low bits of k + kRoundingShifter.
template <class R>
R pow2FromShifted(R shifted) {
    const R k = bitsSub(shifted, R(kRoundingShifter));
    return bitsShiftLeft52(bitsAdd(k, bitConstant<R>(1023)));
}

// e^x for the widened float x, |x| <= 104.
template <class R>
R expFast(R x) {
    const R shifted = x * R(kInvLn2) + R(kRoundingShifter);
    const R k = shifted - R(kRoundingShifter);
    // x - k * head is exact: both are multiples of 2^-33 and the difference is
    // below 1/2.
    const R r = (x - k * R(kLn2Head)) - k * R(kLn2Tail);
    return expPolynomial(r) * pow2FromShifted(shifted);
}

// 2^z for -160 <= z <= 140.
template <class R>
R exp2Fast(R z) {
    const R shifted = z + R(kRoundingShifter);
    const R k = shifted - R(kRoundingShifter);
    const R f = z - k;  // exact
    return expPolynomial(f * R(kLn2)) * pow2FromShifted(shifted);
}

// y * log2(x) for the widened positive, finite float x and finite y.
template <class R>
R yLog2Fast(R x, R y) {
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)).
    const R biased = bitsShiftRight52(x);
    const R e0 = bitsOr(biased, bitConstant<R>(0x4330000000000000u)) - R(0x1p52 + 1023.0);
    const R m0 = bitsOr(bitsAnd(x, bitConstant<R>(0x000FFFFFFFFFFFFFu)),
                        bitConstant<R>(0x3FF0000000000000u));
    const R big = m0 > R(kSqrt2);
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
R integerPowerFast(R x, uint32_t n) {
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
