// The lane forms of exp and pow against the scalar ones, bit for bit, at each
// instruction set that this CPU has.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "math/cpu_features.h"
#include "math/exact_math.h"
#include "math/exact_math_lanes_arrays.h"
#include "math/exp_bounds_check.h"
#include "math/exp_bounds_lanes.h"
#include "math/float_bits.h"
#include "math/pow_worst_cases.h"

#if defined(ORBSHADE_X86_SIMD)  // the lane forms exist on x86-64 only
namespace {

// Checks the SSE2 and AVX2 array functions against scalar code. exp and pow must match exactExp
// and exactPow bit for bit on one set of special and random inputs, and pow also on tabled worst
// cases. The bounds on exp need only enclose exactExp, which expBoundsMismatches checks over
// ranges of bit patterns. Both tests skip AVX2 when the CPU lacks it.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(ExactMathLanes, ExpAndPowLanesGiveTheScalarBits) {
    std::mt19937 rng(3);
    std::vector<float> x, y;
    const auto push = [&](float a, float b) {
        x.push_back(a);
        y.push_back(b);
    };
    for (const float special : {0.0f, -0.0f, 1.0f, -1.0f, kInf, -kInf, kNaN, 1e-45f, 88.7f,
                                -103.9f, 104.5f, -104.5f, 0.5f, 2.0f, 1e30f})
        for (const float other : {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, -2.5f, 3.0f, 15.0f,
                                  kInf, -kInf, kNaN, 1025.0f, 0.4166667f, 1e-45f})
            push(special, other);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200000; ++i) {
        // Any 32-bit pattern can come up, so raw may be subnormal, infinite or NaN; it serves as
        // the base in case 0 and as the exponent in the default case.
        const float raw = floatFromBits(static_cast<uint32_t>(rng()));
        switch (i % 4) {
            case 0:
                push(raw, (unit(rng) - 0.5f) * 200.0f);
                break;
            case 1:
                push(unit(rng) * 1.2f, static_cast<float>(rng() % 130));
                break;  // shared integers
            case 2:
                push(unit(rng), 0.4166667f);
                break;
            default:
                // x also feeds the exp check, and -110 to 110 runs past both ends: e^x overflows
                // above about 88.72 and rounds to 0 below about -103.97.
                push((unit(rng) - 0.5f) * 220.0f, raw);
                break;
        }
    }
    while (x.size() % 8 != 0) push(1.5f, 2.5f);
    // The 225 special pairs and 200000 random ones take seven padding pairs, so n is 200232, a
    // multiple of eight, and the array functions leave no tail unwritten.
    const int n = static_cast<int>(x.size());
    std::vector<float> expected(n), got(n);
    // NaNs match whatever their payload, but 0 and -0 differ in the sign bit and so do not match.
    const auto same = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || floatBits(a) == floatBits(b);
    };
    struct Level {
        const char* name;
        bool available;
        void (*exp)(const float*, float*, int);
        void (*pow)(const float*, const float*, float*, int);
        void (*powInteger)(const float*, float, float*, int);
    };
    for (const Level& l :
         {Level{"sse2", true, sse2::expArray, sse2::powArray, sse2::powIntegerArray},
          Level{"avx2", cpuHasAvx2(), avx2::expArray, avx2::powArray,
                avx2::powIntegerArray}}) {
        if (!l.available) continue;
        l.exp(x.data(), got.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(same(got[i], exactExp(x[i]))) << l.name << " exp(" << x[i] << ")";
        // Lanes of the same exponent, as one material gives them, take the
        // shared square-and-multiply path.
        std::vector<float> shared(y);
        for (int i = 0; i < n; i += 8)
            for (int k = 1; k < 8; ++k) shared[i + k] = shared[i];
        for (const std::vector<float>* exponents : {&y, &shared}) {
            l.pow(x.data(), exponents->data(), got.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(same(got[i], exactPow(x[i], (*exponents)[i])))
                    << l.name << " pow(" << x[i] << ", " << (*exponents)[i] << ")";
        }
        // Square and multiply at its worst cases, on every lane.
        for (const WorstPower& c : kWorstIntegerPowers) {
            // Eight equal lanes fill one step of eight or two of four; out[0] and out[7] sample
            // the first and last. The expected value comes from the table, not from exactPow.
            const std::vector<float> bases(8, c.x), exponents(8, c.y);
            std::vector<float> out(8);
            l.pow(bases.data(), exponents.data(), out.data(), 8);
            EXPECT_TRUE(same(out[0], c.expected) && same(out[7], c.expected))
                << l.name << std::hexfloat << " pow(" << c.x << ", " << c.y << ")";
            l.powInteger(bases.data(), c.y, out.data(), 8);
            EXPECT_TRUE(same(out[0], c.expected) && same(out[7], c.expected))
                << l.name << std::hexfloat << " pow(" << c.x << ", " << c.y << ")";
        }
        // A material's integer power, known ahead.
        for (const float e :
             {1.0f, 2.0f, 15.0f, 60.0f, 120.0f, 1024.0f, -1.0f, -3.0f, -1024.0f}) {
            l.powInteger(x.data(), e, got.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(same(got[i], exactPow(x[i], e)))
                    << l.name << " pow(" << x[i] << ", " << e << ")";
        }
    }
}

// The thinned form of the full sweep (exact_math_sweep exp-bounds): every
// 509th float of [-80, 0], all floats next to 0, -80 and where the rounding of
// x log2 e moves from one power of two to the next, and the floats below -80.
TEST(ExactMathLanes, ExpBoundsHoldTheExactExp) {
    const uint32_t zero = floatBits(-0.0f), least = floatBits(kExpBoundsLeast);
    struct Level {
        const char* name;
        bool present;
        ExpBoundsArray bounds;
    };
    for (const Level& level : {Level{"sse2", true, sse2::expBoundsArray},
                               Level{"avx2", cpuHasAvx2(), avx2::expBoundsArray}}) {
        if (!level.present) continue;
        const auto mismatches = [&](uint32_t first, uint32_t last, uint32_t step) {
            return expBoundsMismatches(level.bounds, first, last, step);
        };
        EXPECT_EQ(mismatches(zero, least, 509), 0u) << level.name;
        EXPECT_EQ(mismatches(zero, zero + 100000, 1), 0u) << level.name;
        EXPECT_EQ(mismatches(least - 100000, least + 100000, 1), 0u) << level.name;
        for (int k = 1; k <= 116; ++k) {
            // At (k - 0.5) ln 2 the reduced argument r is largest, and with it the polynomial's
            // truncation error. k = 1 gives 0.3466, where the rounded exponent moves from 0 to -1;
            // k = 116 gives 80.06, just past the least. The edge is positive, so the sign bit is
            // set below.
            const uint32_t edge =
                floatBits(static_cast<float>((k - 0.5) * 0.6931471805599453));
            EXPECT_EQ(mismatches((edge | 0x80000000u) - 2000, (edge | 0x80000000u) + 2000, 1),
                      0u)
                << level.name << " near k = " << k;
        }
        EXPECT_EQ(mismatches(floatBits(-kInf), floatBits(-kInf), 1), 0u) << level.name;
        float x[8] = {0.0f, -0.0f, -80.0f, -1e-30f, -kInf, -1e30f, -0.5f, -88.0f}, lo[8],
              hi[8];
        level.bounds(x, lo, hi, 8);
        // The sweeps would accept a lower end of 1 - 2^-19 at zero, since it still encloses 1.
        // These checks pin the exact ends at 0, -0 and -infinity.
        EXPECT_EQ(lo[0], 1.0f);
        EXPECT_EQ(hi[1], 1.0f);
        EXPECT_EQ(lo[4], 0.0f);
        EXPECT_EQ(hi[4], kExpBoundsBelowLeast);
    }
    // The constant upper end below -80 holds only if e^-80, about 2^-115.4, rounds to less than
    // 2^-115; exp is monotone, so this one point covers everything beneath it.
    EXPECT_LT(exactExp(kExpBoundsLeast), kExpBoundsBelowLeast);
}

#endif
