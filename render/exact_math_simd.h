#pragma once

// Vector forms of exactExp and exactPow: the fast paths of exact_math_core.h on
// double lanes, the same rounding test, and the scalar function for every lane
// that the test cannot decide or that holds a special value. Each lane gets the
// bits that the scalar function gives.

#include <cstring>
#include <limits>

#include "render/exact_math.h"
#include "render/exact_math_core.h"
#include "render/simd.h"

namespace {

// A mask of double lanes as a mask of float lanes: an all-ones double is a NaN,
// which narrows to a NaN, and a zero to a zero.
template <class D>
auto narrowMask(D low, D high) {
    const auto narrowed = narrow(low, high);
    return narrowed != decltype(narrowed)(0.0f);
}

inline float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

template <int N>
struct RoundedLanes {
    vfloat<N> value;
    vfloat<N> decided;  // lanes whose error interval rounds to one float
};

template <int N>
RoundedLanes<N> roundLanes(vdouble<N / 2> low, vdouble<N / 2> high, vdouble<N / 2> lowMargin,
                           vdouble<N / 2> highMargin) {
    const vfloat<N> down = narrow(low - lowMargin, high - highMargin);
    const vfloat<N> up = narrow(low + lowMargin, high + highMargin);
    return {down, down == up};
}

// Lanes outside `decided` (within `needed`) take the scalar function.
template <int N, class Scalar>
vfloat<N> finishLanes(vfloat<N> value, vfloat<N> decided, vfloat<N> needed, vfloat<N> x,
                      vfloat<N> y, Scalar scalar) {
    int undecided = laneBits(andNot(needed, decided));
    if (undecided == 0) return value;
    alignas(32) float values[N], xs[N], ys[N];
    value.store(values);
    x.store(xs);
    y.store(ys);
    while (undecided != 0) {
        const int lane = __builtin_ctz(static_cast<unsigned>(undecided));
        undecided &= undecided - 1;
        values[lane] = scalar(xs[lane], ys[lane]);
    }
    return vfloat<N>::load(values);
}

// e^x on every lane.
template <int N>
vfloat<N> expLanes(vfloat<N> x) {
    using D = vdouble<N / 2>;
    const vfloat<N> ordinary = (x >= vfloat<N>(-104.0f)) & (x <= vfloat<N>(104.0f));
    const vfloat<N> xc = select(ordinary, x, vfloat<N>(0.0f));
    const D low = expFast(widenLow(xc));
    const D high = expFast(widenHigh(xc));
    const RoundedLanes<N> r =
        roundLanes<N>(low, high, low * D(kExpTolerance), high * D(kExpTolerance));
    return finishLanes(r.value, r.decided & ordinary, allLanes<N>(), x, x,
                       [](float v, float) { return exactExp(v); });
}

template <int N>
vdouble<N / 2> powLogPathHalf(vdouble<N / 2> x, vdouble<N / 2> y, vdouble<N / 2>& margin,
                              vdouble<N / 2>& overflow, vdouble<N / 2>& underflow) {
    using D = vdouble<N / 2>;
    const D z = yLog2Fast(x, y);
    overflow = z > D(128.5);
    underflow = D(-151.5) > z;
    const D zc = select(overflow, D(140.0), select(underflow, D(-160.0), z));
    const D v = exp2Fast(zc);
    margin = v * ((absolute(zc) + D(1.0)) * D(kLogPowerToleranceScale));
    return v;
}

template <int N>
vdouble<N / 2> powIntegerPathHalf(vdouble<N / 2> x, uint32_t n, bool negative,
                                  vdouble<N / 2>& margin, vdouble<N / 2>& overflow,
                                  vdouble<N / 2>& underflow) {
    using D = vdouble<N / 2>;
    const D p = integerPowerFast(x, n);
    const D tiny = D(0x1p-1000) > p;
    const D huge = p > D(std::numeric_limits<double>::max());
    overflow = negative ? tiny : huge;
    underflow = negative ? huge : tiny;
    const D v = negative ? D(1.0) / p : p;
    margin = v * D(kIntegerPowerTolerance);
    return v;
}

// x^e by square and multiply for an integer exponent e, 1 <= |e| <= 1024, on
// the widened lanes of an ordinary x.
template <int N>
RoundedLanes<N> powIntegerLanes(vdouble<N / 2> xLow, vdouble<N / 2> xHigh, float e) {
    using F = vfloat<N>;
    using D = vdouble<N / 2>;
    const uint32_t n = static_cast<uint32_t>(e < 0 ? -e : e);
    D marginLow, marginHigh, overLow, overHigh, underLow, underHigh;
    const D low = powIntegerPathHalf<N>(xLow, n, e < 0, marginLow, overLow, underLow);
    const D high = powIntegerPathHalf<N>(xHigh, n, e < 0, marginHigh, overHigh, underHigh);
    RoundedLanes<N> r = roundLanes<N>(low, high, marginLow, marginHigh);
    const F over = narrowMask(overLow, overHigh);
    const F under = narrowMask(underLow, underHigh);
    r.value = select(over, F(std::numeric_limits<float>::infinity()),
                     select(under, F(0.0f), r.value));
    r.decided = r.decided | over | under;
    return r;
}

// x^e on the lanes in `needed` for one integer exponent e, 1 <= |e| <= 1024,
// known ahead (a material's power); other lanes are undefined.
template <int N>
vfloat<N> powLanesIntegerExponent(vfloat<N> x, float e, vfloat<N> needed) {
    using F = vfloat<N>;
    const F ordinary =
        (x > F(0.0f)) & (x <= F(std::numeric_limits<float>::max())) & (x != F(1.0f));
    const F xc = select(ordinary, x, F(2.0f));
    const RoundedLanes<N> r = powIntegerLanes<N>(widenLow(xc), widenHigh(xc), e);
    const F one = x == F(1.0f);
    return finishLanes(select(one, F(1.0f), r.value), (r.decided & ordinary) | one, needed, x,
                       F(e), exactPow);
}

// x^y on the lanes in `needed`; other lanes are undefined.
template <int N>
vfloat<N> powLanes(vfloat<N> x, vfloat<N> y, vfloat<N> needed) {
    using F = vfloat<N>;
    using D = vdouble<N / 2>;
    constexpr float kLargest = std::numeric_limits<float>::max();
    const F ay = andNot(y, F(-0.0f));
    const F trivial = (y == F(0.0f)) | (x == F(1.0f));
    const F ordinary = (x > F(0.0f)) & (x <= F(kLargest)) & (ay <= F(kLargest)) &
                       (y != F(0.0f)) & (x != F(1.0f));
    // Integer exponents in range take square and multiply, as in the scalar form.
    alignas(32) float ys[N];
    y.store(ys);
    const auto squaring = [](float e) {
        const float a = e < 0 ? -e : e;
        return a <= kLargestSquaringExponent && static_cast<float>(static_cast<int>(a)) == a;
    };
    // One exponent on every lane (one material) is the usual case.
    const bool uniform = all(y == F(ys[0]));
    int integerLanes = 0;
    if (uniform) {
        integerLanes = squaring(ys[0]) ? (1 << N) - 1 : 0;
    } else {
        for (int i = 0; i < N; ++i)
            if (squaring(ys[i])) integerLanes |= 1 << i;
    }
    const int ordinaryLanes = laneBits(ordinary & needed);
    const int logLanes = ordinaryLanes & ~integerLanes;
    const int squareLanes = ordinaryLanes & integerLanes;

    F value = F(1.0f);
    F decided = trivial;
    const F xc = select(ordinary, x, F(2.0f));
    const D xLow = widenLow(xc), xHigh = widenHigh(xc);
    if (logLanes != 0) {
        const F yc = select(ordinary, y, F(1.0f));
        D marginLow, marginHigh, overLow, overHigh, underLow, underHigh;
        const D low = powLogPathHalf<N>(xLow, widenLow(yc), marginLow, overLow, underLow);
        const D high =
            powLogPathHalf<N>(xHigh, widenHigh(yc), marginHigh, overHigh, underHigh);
        RoundedLanes<N> r = roundLanes<N>(low, high, marginLow, marginHigh);
        const F over = narrowMask(overLow, overHigh);
        const F under = narrowMask(underLow, underHigh);
        r.value = select(over, F(std::numeric_limits<float>::infinity()),
                         select(under, F(0.0f), r.value));
        r.decided = r.decided | over | under;
        const F lanes = laneMask<N>(logLanes);
        value = select(lanes, r.value, value);
        decided = select(lanes, r.decided, decided);
    }
    // Square and multiply once per distinct exponent among those lanes: one in
    // the usual case (one material), a few where materials meet.
    int pending = squareLanes;
    while (pending != 0) {
        const float e = ys[__builtin_ctz(static_cast<unsigned>(pending))];
        int lanesOfE = pending;
        if (!uniform) {
            lanesOfE = 0;
            for (int i = 0; i < N; ++i)
                if ((pending >> i & 1) && ys[i] == e) lanesOfE |= 1 << i;
        }
        pending &= ~lanesOfE;
        const RoundedLanes<N> r = powIntegerLanes<N>(xLow, xHigh, e);
        const F lanes = laneMask<N>(lanesOfE);
        value = select(lanes, r.value, value);
        decided = select(lanes, r.decided, decided);
    }
    return finishLanes(value, decided, needed, x, y, exactPow);
}

}  // namespace
