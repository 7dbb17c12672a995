#pragma once

// The lane forms of exp and pow over whole arrays, for the tests that hold them
// to the scalar forms bit for bit: exact_math_lanes_arrays.cpp, compiled once
// per instruction set into the namespace of its name. `count` is a multiple of
// the lane count; powIntegerArray takes one integer exponent, 1 <= |e| <= 1024
// (a material's power); expBoundsArray takes x <= 0 (exp_bounds_lanes.h).

namespace sse2 {
void expArray(const float* x, float* out, int count);
void powArray(const float* x, const float* y, float* out, int count);
void powIntegerArray(const float* x, float e, float* out, int count);
void expBoundsArray(const float* x, float* lo, float* hi, int count);
}  // namespace sse2

namespace avx2 {
void expArray(const float* x, float* out, int count);
void powArray(const float* x, const float* y, float* out, int count);
void powIntegerArray(const float* x, float e, float* out, int count);
void expBoundsArray(const float* x, float* lo, float* hi, int count);
}  // namespace avx2
