#pragma once

#include <cmath>
#include <cstdint>

#include "math/exact_math.h"
#include "render/vec3.h"

// From linear radiance to the bytes of a 0x00RRGGBB pixel: each sample is exposed
// by 1 - e^(-c) and weighted by 1/4, the sums are sRGB encoded and scaled to
// bytes.

using Pixel = uint32_t;

// Sums at or below this take the linear segment of the sRGB curve.
constexpr float kSrgbLinearLimit = 0.0031308f;

// Internal linkage on purpose, as in math/lanes.h: the packet kernels call these
// from translation units compiled for different instruction sets.
namespace {

inline float exposeSample(float radiance) { return (1.0f - exactExp(-radiance)) * 0.25f; }

inline float encodeSrgbLinearSegment(float linear) { return linear * 12.92f; }

// IEC 61966-2-1 transfer function.
inline float encodeSrgb(float linear) {
    if (linear <= kSrgbLinearLimit) return encodeSrgbLinearSegment(linear);
    return 1.055f * exactPow(linear, 0.4166667f) - 0.055f;
}

// Limited to 255 (NaN too, as it is not less than 255), truncated toward zero,
// low eight bits. A value too negative for an int truncates as x86 does, to
// INT_MIN, whose low byte is 0; that keeps the conversion defined.
inline uint32_t channelByte(float encoded) {
    const float scaled = encoded * 255.0f;
    const float limited = scaled < 255.0f ? scaled : 255.0f;
    if (!(limited > -2147483648.0f)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(limited)) & 0xFFu;
}

// The exposed samples of one pixel, summed per channel in sample order.
struct ExposureSum {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

    void add(Color c) {
        red = red + exposeSample(c.red);
        green = green + exposeSample(c.green);
        blue = blue + exposeSample(c.blue);
    }

    Pixel pack() const {
        return (channelByte(encodeSrgb(red)) << 16) | (channelByte(encodeSrgb(green)) << 8) |
               channelByte(encodeSrgb(blue));
    }
};

}  // namespace
