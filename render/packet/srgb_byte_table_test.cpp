#include "render/packet/srgb_byte_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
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

// The byte never falls as the sum grows (so that bounds on a sum bound its
// byte), across the linear segment's end too; every 61st float of [0, 1] here,
// every float in the sweep script.
TEST(SrgbByteTable, TheByteNeverFallsAsTheSumGrows) {
    const SrgbByteTable& table = srgbByteTable();
    uint32_t previous = 0;
    const uint32_t limit = floatBits(kSrgbLinearLimit);
    for (uint32_t bits = 0; bits <= floatBits(1.0f);
         bits += bits + 3000 > limit && bits < limit + 3000 ? 1 : 61) {
        const uint32_t byte = sumByte(floatFromBits(bits), table);
        ASSERT_GE(byte, previous) << floatFromBits(bits);
        previous = byte;
    }
}

#if defined(ORBSHADE_X86_SIMD)
// Where the decision says that two sums share their byte they do, and the byte
// given is theirs: pairs a few floats apart, and as far apart as exposure bounds
// come, on both sides of every threshold and of the linear segment's end.
TEST(SrgbByteTable, SameByteDecisionsHold) {
    const SrgbByteTable& table = srgbByteTable();
    std::vector<float> lo, hi;
    std::vector<float> edges(table.thresholds, table.thresholds + 255);
    edges.push_back(kSrgbLinearLimit);
    for (int b = 1; b <= 10; ++b) edges.push_back(b / (255.0f * 12.92f));
    edges.push_back(1.0f);
    for (const float edge : edges) {
        for (int below = -4; below <= 4; ++below) {
            const float a = floatFromBits(floatBits(edge) + below);
            for (const float b : {a, std::nextafter(a, 2.0f), floatFromBits(floatBits(a) + 3),
                                  a * (1 + 0x1p-17f), a * (1 + 0x1p-20f)}) {
                if (!(b <= 1.0f)) continue;
                lo.push_back(a);
                hi.push_back(b);
            }
        }
    }
    while (lo.size() % 8) lo.push_back(0.5f), hi.push_back(0.5f);
    struct Compiled {
        const char* name;
        bool available;
        void (*same)(const float*, const float*, uint32_t*, bool*, int);
    };
    std::vector<uint32_t> bytes(lo.size());
    std::unique_ptr<bool[]> same(new bool[lo.size()]);
    for (const Compiled& c : {Compiled{"sse2", true, sse2::sameBytes},
                              Compiled{"avx2", cpuHasAvx2(), avx2::sameBytes}}) {
        if (!c.available) continue;
        c.same(lo.data(), hi.data(), bytes.data(), same.get(), static_cast<int>(lo.size()));
        int decided = 0;
        for (size_t i = 0; i < lo.size(); ++i) {
            if (!same[i]) continue;
            ++decided;
            ASSERT_EQ(bytes[i], sumByte(lo[i], table)) << c.name << " " << lo[i];
            ASSERT_EQ(bytes[i], sumByte(hi[i], table)) << c.name << " " << hi[i];
        }
        EXPECT_GT(decided, static_cast<int>(lo.size()) / 2) << c.name;
    }
}
#endif
