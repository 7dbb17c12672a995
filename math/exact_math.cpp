#include "math/exact_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "math/exact_math_core.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The double v carries a relative error of at most `tolerance`. Gives the float
// nearest to the exact value, or false when the error interval straddles a
// rounding boundary.
bool roundWithin(double v, double tolerance, float& result) {
    const double margin = absolute(v) * tolerance;
    const float low = static_cast<float>(v - margin);
    const float high = static_cast<float>(v + margin);
    if (low != high) return false;
    result = low;
    return true;
}

// ---- Double-double arithmetic for the exact paths (about 104 bits) ----

struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble fastTwoSum(double a, double b) {  // |a| >= |b|
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's exact product, without fused multiply-add.
DoubleDouble twoProduct(double a, double b) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double p = a * b;
    const double ta = kSplitter * a;
    const double ah = ta - (ta - a);
    const double al = a - ah;
    const double tb = kSplitter * b;
    const double bh = tb - (tb - b);
    const double bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble add(DoubleDouble x, DoubleDouble y) {
    DoubleDouble s = twoSum(x.hi, y.hi);
    const DoubleDouble t = twoSum(x.lo, y.lo);
    s.lo = s.lo + t.hi;
    s = fastTwoSum(s.hi, s.lo);
    s.lo = s.lo + t.lo;
    return fastTwoSum(s.hi, s.lo);
}

DoubleDouble multiply(DoubleDouble x, DoubleDouble y) {
    DoubleDouble p = twoProduct(x.hi, y.hi);
    p.lo = p.lo + (x.hi * y.lo + x.lo * y.hi);
    return fastTwoSum(p.hi, p.lo);
}

DoubleDouble multiply(DoubleDouble x, double y) {
    DoubleDouble p = twoProduct(x.hi, y);
    p.lo = p.lo + x.lo * y;
    return fastTwoSum(p.hi, p.lo);
}

DoubleDouble divide(double a, double b) {
    const double q = a / b;
    const DoubleDouble p = twoProduct(q, b);
    const double remainder = (a - p.hi) - p.lo;
    return fastTwoSum(q, remainder / b);
}

constexpr DoubleDouble kLn2Double = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr double kLn2Third = 0x1.cc01f97b57a08p-87;  // ln 2 - kLn2Head - kLn2Tail

// 1/n! for n = 0 to 22.
constexpr DoubleDouble kInverseFactorials[] = {
    {0x1p+0, 0x0p+0},
    {0x1p+0, 0x0p+0},
    {0x1p-1, 0x0p+0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
};

// e^z for |z.hi| below about 200, relative error near 2^-100.
DoubleDouble expDoubleDouble(DoubleDouble z) {
    const double k = (z.hi * kInvLn2 + kRoundingShifter) - kRoundingShifter;
    // r = z - k ln 2, with ln 2 in three parts; k * kLn2Head is exact.
    DoubleDouble r = add(z, {-k * kLn2Head, 0.0});
    r = add(r, multiply(DoubleDouble{kLn2Tail, kLn2Third}, -k));
    DoubleDouble p = kInverseFactorials[22];
    for (int n = 21; n >= 0; --n) p = add(multiply(p, r), kInverseFactorials[n]);
    const int exponent = static_cast<int>(k);
    return {std::ldexp(p.hi, exponent), std::ldexp(p.lo, exponent)};
}

// ln x for a positive, finite float x, relative error near 2^-100.
DoubleDouble logDoubleDouble(float x) {
    int e = 0;
    double m = std::frexp(static_cast<double>(x), &e);  // m in [1/2, 1)
    m = m * 2.0;
    e = e - 1;
    if (m > kSqrt2) {
        m = m * 0.5;
        e = e + 1;
    }
    const DoubleDouble s = divide(m - 1.0, m + 1.0);
    const DoubleDouble s2 = multiply(s, s);
    // atanh series to s^43: 1 + s2/3 + s2^2/5 + ...
    DoubleDouble q = divide(1.0, 43.0);
    for (int n = 41; n >= 1; n -= 2) q = add(multiply(q, s2), divide(1.0, n));
    DoubleDouble lnM = multiply(s, q);
    lnM = {lnM.hi * 2.0, lnM.lo * 2.0};
    return add(multiply(kLn2Double, static_cast<double>(e)), lnM);
}

// The float nearest to hi + lo, ties to even.
float roundDoubleDouble(DoubleDouble v) {
    const float nearest = static_cast<float>(v.hi);
    if (v.lo == 0.0 || static_cast<double>(nearest) == v.hi) return nearest;
    // v.hi lies between `nearest` and its neighbour on the other side; only when
    // it is exactly their midpoint can the tail decide. 2^128 stands in for the
    // infinity that lies beyond the largest float.
    const auto widen = [](float f) {
        return std::isinf(f) ? std::copysign(0x1p128, static_cast<double>(f))
                             : static_cast<double>(f);
    };
    const double nearestWide = widen(nearest);
    const float other = std::nextafter(nearest, nearestWide < v.hi ? kInfinity : -kInfinity);
    const double otherWide = widen(other);
    const double midpoint = (nearestWide + otherWide) * 0.5;  // exact: 25 bits
    if (v.hi != midpoint) return nearest;
    return (otherWide > nearestWide) == (v.lo > 0.0) ? other : nearest;
}

// ---- Exact powers: results that are floats or midpoints between floats ----

struct OddAndExponent {
    uint64_t odd;  // odd, or 0
    int exponent;
};

OddAndExponent decompose(float x) {  // x positive and finite
    int e = 0;
    const double m = std::frexp(static_cast<double>(x), &e);
    uint64_t odd = static_cast<uint64_t>(std::ldexp(m, 53));
    int exponent = e - 53;
    while ((odd & 1u) == 0) {
        odd >>= 1;
        exponent = exponent + 1;
    }
    return {odd, exponent};
}

// odd^n when it stays below 2^26, else 0.
uint64_t smallPower(uint64_t odd, uint64_t n) {
    uint64_t p = 1;
    for (uint64_t i = 0; i < n; ++i) {
        p = p * odd;
        if (p >= (uint64_t(1) << 26)) return 0;
    }
    return p;
}

uint64_t integerSquareRoot(uint64_t v) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// When x^y (x positive and finite, y finite and not 0) is a dyadic number of at
// most 26 significant bits in double range, its exact value. These are the only
// results that can be floats or midpoints; every other result is irrational or
// has an odd denominator, and never lies on a rounding boundary.
bool exactDyadicPower(float x, float y, double& value) {
    const OddAndExponent xs = decompose(x);
    const OddAndExponent ys = decompose(std::fabs(y));
    const bool negative = y < 0;
    uint64_t root = xs.odd;
    int64_t rootExponent = xs.exponent;
    int64_t power = 0;  // odd part of |y| when y is not an integer
    if (ys.exponent >= 0) {
        // An integer y beyond 2^26 raises an odd part above 1 past 26 bits, and
        // a power of two (x not 1) far out of range.
        if (std::fabs(y) > 0x1p26f) return false;
        power = static_cast<int64_t>(std::fabs(y));
    } else {
        // y = odd / 2^k: x must be a 2^k-th power.
        const int k = -ys.exponent;
        power = static_cast<int64_t>(ys.odd);
        if (k >= 63 || (rootExponent % (int64_t(1) << k)) != 0) return false;
        for (int i = 0; i < k && root != 1; ++i) {
            const uint64_t r = integerSquareRoot(root);
            if (r * r != root) return false;
            root = r;
        }
        rootExponent = rootExponent / (int64_t(1) << k);
    }
    if (root != 1 && negative) return false;  // an odd denominator
    const uint64_t odd = root == 1 ? 1 : smallPower(root, static_cast<uint64_t>(power));
    if (odd == 0) return false;
    const double exponent = static_cast<double>(rootExponent) * static_cast<double>(power);
    const double signedExponent = negative ? -exponent : exponent;
    if (signedExponent > 200 || signedExponent < -300) return false;  // far out of range
    value = std::ldexp(static_cast<double>(odd), static_cast<int>(signedExponent));
    return true;
}

// x^y for x positive, finite and not 1, y finite and not 0.
float powPositiveAccurate(float x, float y) {
    double exact = 0.0;
    if (exactDyadicPower(x, y, exact)) return static_cast<float>(exact);
    const DoubleDouble z = multiply(logDoubleDouble(x), static_cast<double>(y));
    if (z.hi > 100.0) return kInfinity;  // e^100 > 2^144
    if (z.hi < -110.0) return 0.0f;      // e^-110 < 2^-158
    return roundDoubleDouble(expDoubleDouble(z));
}

float powPositiveFast(float x, float y) {
    const double xd = x;
    const double yd = y;
    float result = 0.0f;
    if (usesSquareAndMultiply(y)) {
        const uint32_t n = static_cast<uint32_t>(std::fabs(y));
        const double p = integerPowerFast(xd, n);
        if (p < kSquaringUnderflow) return y > 0 ? 0.0f : kInfinity;
        if (p == static_cast<double>(kInfinity)) return y > 0 ? kInfinity : 0.0f;
        const double v = y > 0 ? p : 1.0 / p;
        if (roundWithin(v, integerPowerTolerance(n), result)) return result;
    } else {
        const double z = yLog2Fast(xd, yd);
        if (z > kPowOverflowLog2) return kInfinity;
        if (z < kPowUnderflowLog2) return 0.0f;
        const double tolerance = (absolute(z) + 1.0) * kLogPowerToleranceScale;
        if (roundWithin(exp2Fast(z), tolerance, result)) return result;
    }
    return powPositiveAccurate(x, y);
}

bool isOddInteger(float y) {
    // Every float of magnitude 2^24 or more is an even integer.
    return std::fabs(y) < 0x1p24f && y == std::floor(y) && std::fmod(y, 2.0f) != 0.0f;
}

bool isInteger(float y) { return y == std::floor(y); }

// C's special values; `positive` computes x^y for x positive, finite and not 1,
// y finite and not 0.
template <class Positive>
float powWithSpecialValues(float x, float y, Positive positive) {
    if (y == 0.0f || x == 1.0f) return 1.0f;
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (std::isinf(y)) {
        const float ax = std::fabs(x);
        if (ax == 1.0f) return 1.0f;
        return (ax < 1.0f) == (y < 0) ? kInfinity : 0.0f;
    }
    const bool oddY = isOddInteger(y);
    if (x == 0.0f) {
        if (y < 0) return oddY ? std::copysign(kInfinity, x) : kInfinity;
        return oddY ? x : 0.0f;
    }
    if (std::isinf(x)) {
        const float magnitude = (y > 0) ? kInfinity : 0.0f;
        return x < 0 && oddY ? -magnitude : magnitude;
    }
    if (x < 0) {
        if (!isInteger(y)) return std::numeric_limits<float>::quiet_NaN();
        const float r = positive(-x, y);
        return oddY ? -r : r;
    }
    return positive(x, y);
}

template <class Core>
float expWithSpecialValues(float x, Core core) {
    if (std::isnan(x)) return x + x;
    if (x > kExpLargestMagnitude) return kInfinity;
    if (x < -kExpLargestMagnitude) return 0.0f;
    return core(x);
}

}  // namespace

float exactExp(float x) {
    return expWithSpecialValues(x, [](float v) {
        float result = 0.0f;
        if (roundWithin(expFast(static_cast<double>(v)), kExpTolerance, result)) return result;
        return roundDoubleDouble(expDoubleDouble({static_cast<double>(v), 0.0}));
    });
}

float exactExpAccurate(float x) {
    return expWithSpecialValues(x, [](float v) {
        return roundDoubleDouble(expDoubleDouble({static_cast<double>(v), 0.0}));
    });
}

float exactPow(float x, float y) { return powWithSpecialValues(x, y, powPositiveFast); }

float exactPowAccurate(float x, float y) {
    return powWithSpecialValues(x, y, powPositiveAccurate);
}
