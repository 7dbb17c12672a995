// Compiled once per instruction set: ORBSHADE_LANES lanes, into namespace
// ORBSHADE_ISA (see cmake/instruction_sets.cmake).
#include "math/exact_math_lanes_arrays.h"

#include "math/exact_math_lanes.h"
#include "math/exp_bounds_lanes.h"

namespace ORBSHADE_ISA {

// Runs the lane kernels over plain float arrays, N floats a step with unaligned loads and stores,
// so callers need neither the lane types nor aligned memory.
constexpr int N = ORBSHADE_LANES;

void expArray(const float* x, float* out, int count) {
    // A tail shorter than N is never written: with N = 8 and count = 12, out[8] to out[11] keep
    // their old values.
    for (int i = 0; i + N <= count; i += N) expLanes(vfloat<N>::load(x + i)).store(out + i);
}

void powArray(const float* x, const float* y, float* out, int count) {
    for (int i = 0; i + N <= count; i += N)
        powLanes(vfloat<N>::load(x + i), vfloat<N>::load(y + i), allLanes<N>()).store(out + i);
}

void powIntegerArray(const float* x, float e, float* out, int count) {
    for (int i = 0; i + N <= count; i += N)
        powLanesIntegerExponent(vfloat<N>::load(x + i), e, allLanes<N>()).store(out + i);
}

void expBoundsArray(const float* x, float* lo, float* hi, int count) {
    for (int i = 0; i + N <= count; i += N) {
        const ExpBounds<N> b = expBoundsLanes(vfloat<N>::load(x + i));
        b.lo.store(lo + i);
        b.hi.store(hi + i);
    }
}

}  // namespace ORBSHADE_ISA
