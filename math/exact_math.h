#pragma once

// Correctly rounded single-precision exponential and power (round to nearest,
// ties to even, for every input), so that every build and every CPU gives the
// same bits. Special values follow C's expf and powf.

float exactExp(float x);
// pow takes square and multiply for integer exponents up to this magnitude.
constexpr float kLargestSquaringExponent = 1024.0f;
float exactPow(float x, float y);

// Internal linkage on purpose, as in math/lanes.h: the packet kernels call this
// from translation units compiled for different instruction sets.
namespace {

// x^y goes by square and multiply where y is an integer of magnitude 1 to
// kLargestSquaringExponent; false for NaN. Written without library calls, whose
// out-of-line copies in an AVX2 unit the linker could pick for every caller.
inline bool usesSquareAndMultiply(float y) {
    const float a = y < 0.0f ? -y : y;
    return a >= 1.0f && a <= kLargestSquaringExponent &&
           static_cast<float>(static_cast<int>(a)) == a;
}

}  // namespace

// The slow, exact paths that the fast ones fall back to when their rounding test
// cannot decide. Callable on any input; the vector forms call them per lane.
float exactExpAccurate(float x);
float exactPowAccurate(float x, float y);
