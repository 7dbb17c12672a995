#pragma once

// Vector forms of exactExp and exactPow: the fast paths of exact_math_core.h on
// double lanes, the same rounding test, and the scalar function for every lane
// that the test cannot decide or that holds a special value. Each lane gets the
// bits that the scalar function gives.

#include <limits>

#include "math/exact_math.h"
#include "math/exact_math_core.h"
#include "math/lanes.h"

namespace {

// As constants, not calls: an unoptimised build would otherwise emit out-of-line
// copies of the library's functions here, in an instruction set's own unit.
constexpr float kLargestFloat = std::numeric_limits<float>::max();
constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();
constexpr double kLargestDouble = std::numeric_limits<double>::max();

template <int N>
struct RoundedLanes {
    vfloat<N> value;
    vmask<N> decided;  // lanes whose error interval rounds to one float
};

template <int N>
__attribute__((always_inline)) inline RoundedLanes<N> roundLanes(vdouble<N / 2> low,
                                                                 vdouble<N / 2> high,
                                                                 vdouble<N / 2> lowMargin,
                                                                 vdouble<N / 2> highMargin) {
    const vfloat<N> down = narrow(low - lowMargin, high - highMargin);
    const vfloat<N> up = narrow(low + lowMargin, high + highMargin);
    return {down, down == up};
}

// Lanes outside `decided` (within `needed`) take the scalar function.
template <int N, class Scalar>
vfloat<N> finishLanes(vfloat<N> value, vmask<N> decided, vmask<N> needed, vfloat<N> x,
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
    if constexpr (kLanePair<N>) {
        return {expLanes(x.low), expLanes(x.high)};
    } else {
        using D = vdouble<N / 2>;
        const vmask<N> ordinary =
            (x >= vfloat<N>(-kExpLargestMagnitude)) & (x <= vfloat<N>(kExpLargestMagnitude));
        const vfloat<N> xc = select(ordinary, x, vfloat<N>(0.0f));
        const D low = expFast(widenLow(xc));
        const D high = expFast(widenHigh(xc));
        const RoundedLanes<N> r =
            roundLanes<N>(low, high, low * D(kExpTolerance), high * D(kExpTolerance));
        return finishLanes(r.value, r.decided & ordinary, allLanes<N>(), x, x,
                           [](float v, float) { return exactExp(v); });
    }
}

// One half of a pow fast path: the double result and its error bound, and the
// lanes known to overflow or underflow (whatever the result holds there).
template <int M>
struct PowHalf {
    vdouble<M> value, margin;
    vdmask<M> overflow, underflow;
};

template <int M>
PowHalf<M> powLogPathHalf(vdouble<M> x, vdouble<M> y) {
    using D = vdouble<M>;
    const D z = yLog2Fast(x, y);
    const vdmask<M> overflow = z > D(kPowOverflowLog2);
    const vdmask<M> underflow = D(kPowUnderflowLog2) > z;
    const D zc =
        select(overflow, D(kExp2FastLargest), select(underflow, D(kExp2FastLeast), z));
    const D v = exp2Fast(zc);
    return {v, v * ((absolute(zc) + D(1.0)) * D(kLogPowerToleranceScale)), overflow,
            underflow};
}

template <int M>
__attribute__((always_inline)) inline PowHalf<M> powIntegerPathHalf(vdouble<M> x, uint32_t n,
                                                                    bool negative) {
    using D = vdouble<M>;
    const D p = integerPowerFast(x, n);
    const vdmask<M> tiny = D(kSquaringUnderflow) > p;
    const vdmask<M> huge = p > D(kLargestDouble);
    const D v = negative ? D(1.0) / p : p;
    return {v, v * D(integerPowerTolerance(n)), negative ? tiny : huge,
            negative ? huge : tiny};
}

// Both halves rounded to float lanes, overflow and underflow decided as infinity
// and zero.
template <int N>
__attribute__((always_inline)) inline RoundedLanes<N> roundPowLanes(
    const PowHalf<N / 2>& low, const PowHalf<N / 2>& high) {
    using F = vfloat<N>;
    RoundedLanes<N> r = roundLanes<N>(low.value, high.value, low.margin, high.margin);
    const vmask<N> over = narrowMask(low.overflow, high.overflow);
    const vmask<N> under = narrowMask(low.underflow, high.underflow);
    r.value = select(over, F(kFloatInfinity), select(under, F(0.0f), r.value));
    r.decided = r.decided | over | under;
    return r;
}

// x^e by square and multiply for an integer exponent e, 1 <= |e| <= 1024, on
// the widened lanes of an ordinary x.
template <int N>
__attribute__((always_inline)) inline RoundedLanes<N> powIntegerLanes(vdouble<N / 2> xLow,
                                                                      vdouble<N / 2> xHigh,
                                                                      float e) {
    const uint32_t n = static_cast<uint32_t>(e < 0 ? -e : e);
    return roundPowLanes<N>(powIntegerPathHalf(xLow, n, e < 0),
                            powIntegerPathHalf(xHigh, n, e < 0));
}

// x^e on the lanes in `needed` for one integer exponent e, 1 <= |e| <= 1024,
// known ahead (a material's power); other lanes are undefined.
template <int N>
__attribute__((always_inline)) inline vfloat<N> powLanesIntegerExponent(vfloat<N> x, float e,
                                                                        vmask<N> needed) {
    if constexpr (kLanePair<N>) {
        return {powLanesIntegerExponent(x.low, e, needed.low),
                powLanesIntegerExponent(x.high, e, needed.high)};
    } else {
        using F = vfloat<N>;
        const vmask<N> ordinary = (x > F(0.0f)) & (x <= F(kLargestFloat)) & (x != F(1.0f));
        const F xc = select(ordinary, x, F(2.0f));
        const RoundedLanes<N> r = powIntegerLanes<N>(widenLow(xc), widenHigh(xc), e);
        const vmask<N> one = x == F(1.0f);
        return finishLanes(select(one, F(1.0f), r.value), (r.decided & ordinary) | one, needed,
                           x, F(e), exactPow);
    }
}

// x^y on the lanes in `needed`; other lanes are undefined.
template <int N>
vfloat<N> powLanes(vfloat<N> x, vfloat<N> y, vmask<N> needed) {
    if constexpr (kLanePair<N>) {
        return {powLanes(x.low, y.low, needed.low), powLanes(x.high, y.high, needed.high)};
    } else {
        using F = vfloat<N>;
        using D = vdouble<N / 2>;
        const F ay = absolute(y);
        const vmask<N> trivial = (y == F(0.0f)) | (x == F(1.0f));
        const vmask<N> ordinary = (x > F(0.0f)) & (x <= F(kLargestFloat)) &
                                  (ay <= F(kLargestFloat)) & (y != F(0.0f)) & (x != F(1.0f));
        // Integer exponents in range take square and multiply, as in the scalar form.
        alignas(32) float ys[N];
        y.store(ys);
        // One exponent on every lane (one material) is the usual case.
        const bool uniform = all(y == F(ys[0]));
        int integerLanes = 0;
        if (uniform) {
            integerLanes = usesSquareAndMultiply(ys[0]) ? (1 << N) - 1 : 0;
        } else {
            for (int i = 0; i < N; ++i)
                if (usesSquareAndMultiply(ys[i])) integerLanes |= 1 << i;
        }
        const int ordinaryLanes = laneBits(ordinary & needed);
        const int logLanes = ordinaryLanes & ~integerLanes;
        const int squareLanes = ordinaryLanes & integerLanes;

        F value = F(1.0f);
        vmask<N> decided = trivial;
        const F xc = select(ordinary, x, F(2.0f));
        const D xLow = widenLow(xc), xHigh = widenHigh(xc);
        if (logLanes != 0) {
            const F yc = select(ordinary, y, F(1.0f));
            const RoundedLanes<N> r = roundPowLanes<N>(powLogPathHalf(xLow, widenLow(yc)),
                                                       powLogPathHalf(xHigh, widenHigh(yc)));
            const vmask<N> lanes = laneMask<N>(logLanes);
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
            const vmask<N> lanes = laneMask<N>(lanesOfE);
            value = select(lanes, r.value, value);
            decided = select(lanes, r.decided, decided);
        }
        return finishLanes(value, decided, needed, x, y, exactPow);
    }
}

}  // namespace
