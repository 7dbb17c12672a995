#pragma once

#include <cstdint>

// sumByte over whole arrays as the packet kernels compile it, for the test and
// the sweep that hold it to the tone map, and the decision whether two sums
// share their byte (sameBytes, `count` a multiple of 8): sum_byte_arrays.cpp,
// compiled once per instruction set into the namespace of its name.

namespace sse2 {
void sumBytes(const float* sums, uint32_t* bytes, int count);
void sameBytes(const float* lo, const float* hi, uint32_t* bytes, bool* same, int count);
}  // namespace sse2
namespace avx2 {
void sumBytes(const float* sums, uint32_t* bytes, int count);
void sameBytes(const float* lo, const float* hi, uint32_t* bytes, bool* same, int count);
}  // namespace avx2
