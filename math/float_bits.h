#pragma once

// The bit patterns of floats and doubles, and back.
//
// Internal linkage on purpose, as in math/lanes.h: the packet kernels include this in
// translation units compiled for different instruction sets.

#include <cstdint>
#include <cstring>

namespace {

inline uint32_t floatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline float floatFromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

inline uint64_t doubleBits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double doubleFromBits(uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace
