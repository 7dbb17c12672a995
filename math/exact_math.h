#pragma once

// Correctly rounded single-precision exponential and power (round to nearest,
// ties to even, for every input), so that every build and every CPU gives the
// same bits. Special values follow C's expf and powf.

float exactExp(float x);
// pow takes square and multiply for integer exponents up to this magnitude.
constexpr float kLargestSquaringExponent = 1024.0f;
float exactPow(float x, float y);

// The slow, exact paths that the fast ones fall back to when their rounding test
// cannot decide. Callable on any input; the vector forms call them per lane.
float exactExpAccurate(float x);
float exactPowAccurate(float x, float y);
