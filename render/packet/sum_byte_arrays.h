#pragma once

#include <cstdint>

// sumByte over whole arrays as the packet kernels compile it, for the test and
// the sweep that hold it to the tone map: sum_byte_arrays.cpp, compiled once per
// instruction set into the namespace of its name.

namespace sse2 {
void sumBytes(const float* sums, uint32_t* bytes, int count);
}
namespace avx2 {
void sumBytes(const float* sums, uint32_t* bytes, int count);
}
