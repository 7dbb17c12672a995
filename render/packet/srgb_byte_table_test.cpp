#include "render/packet/srgb_byte_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "math/cpu_features.h"
#include "render/packet/sum_byte_arrays.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Each threshold is where its byte begins, and counting the thresholds at or
// below a sum gives the tone map's byte (thinned here; the sweep script checks
// every float up to 2).
TEST(SrgbByteTable, ThresholdsReproduceTheToneMap) {
    const float* t = srgbByteTable().thresholds;
    EXPECT_GE(srgbByteTable().shift, 0);  // the buckets are in use
    for (int k = 1; k <= 255; ++k) {
        const float at = t[k - 1];
        EXPECT_GE(channelByte(encodeSrgb(at)), static_cast<uint32_t>(k)) << k;
        const float below = std::nextafter(at, 0.0f);
        if (below > kSrgbLinearLimit) {
            EXPECT_LT(channelByte(encodeSrgb(below)), static_cast<uint32_t>(k)) << k;
        }
    }
    const uint32_t first = floatBits(std::nextafter(kSrgbLinearLimit, 1.0f));
    for (uint32_t bits = first; floatFromBits(bits) < 2.0f; bits += 97) {
        const float s = floatFromBits(bits);
        uint32_t count = 0;
        while (count < 255 && t[count] <= s) ++count;
        ASSERT_EQ(count, channelByte(encodeSrgb(s))) << s;
    }
}

TEST(SrgbByteTable, SumBytesMatchTheToneMap) {
    std::vector<float> sums = {0.0f,
                               -0.0f,
                               kSrgbLinearLimit,
                               std::nextafter(kSrgbLinearLimit, 1.0f),
                               std::nextafter(kSrgbLinearLimit, 0.0f),
                               1.0f,
                               0.25f,
                               2.0f,
                               kNaN,
                               -kNaN,
                               kInf,
                               -kInf,
                               -0.01f,
                               -1e30f,
                               1e-45f,
                               -1e-45f,
                               3e38f};
    std::mt19937 rng(5);
    for (int i = 0; i < 100000; ++i) {
        const float raw = floatFromBits(static_cast<uint32_t>(rng()));
        sums.push_back(i % 2 ? raw : std::uniform_real_distribution<float>(-0.1f, 1.1f)(rng));
    }
    for (const float sum : sums)
        ASSERT_EQ(sumByte(sum, srgbByteTable()), channelByte(encodeSrgb(sum))) << sum;
#if defined(ORBSHADE_X86_SIMD)
    // As each instruction set's kernels compile it.
    struct Compiled {
        const char* name;
        bool available;
        void (*bytes)(const float*, uint32_t*, int);
    };
    std::vector<uint32_t> bytes(sums.size());
    for (const Compiled& c : {Compiled{"sse2", true, sse2::sumBytes},
                              Compiled{"avx2", cpuHasAvx2(), avx2::sumBytes}}) {
        if (!c.available) continue;
        c.bytes(sums.data(), bytes.data(), static_cast<int>(sums.size()));
        for (size_t i = 0; i < sums.size(); ++i)
            ASSERT_EQ(bytes[i], channelByte(encodeSrgb(sums[i]))) << c.name << " " << sums[i];
    }
#endif
}
