#include "render/exact_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/math/mpfr_reference.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

}  // namespace

// C's special values, and results that are exact floats or ties between two.
TEST(ExactMath, PowSpecialAndExactValues) {
    struct Case {
        float x, y, expected;
    };
    for (const Case& c : {
             Case{kNaN, 0.0f, 1.0f},           Case{kNaN, -0.0f, 1.0f},
             Case{1.0f, kNaN, 1.0f},           Case{-1.0f, kInf, 1.0f},
             Case{-1.0f, -kInf, 1.0f},         Case{0.0f, -1.0f, kInf},
             Case{-0.0f, -3.0f, -kInf},        Case{-0.0f, -2.0f, kInf},
             Case{-0.0f, 3.0f, -0.0f},         Case{-0.0f, 2.5f, 0.0f},
             Case{0.0f, 0.5f, 0.0f},           Case{-2.0f, 0.5f, kNaN},
             Case{-2.0f, 3.0f, -8.0f},         Case{-2.0f, -2.0f, 0.25f},
             Case{0.5f, kInf, 0.0f},           Case{0.5f, -kInf, kInf},
             Case{2.0f, kInf, kInf},           Case{2.0f, -kInf, 0.0f},
             Case{kInf, -0.5f, 0.0f},          Case{-kInf, 3.0f, -kInf},
             Case{-kInf, -3.0f, -0.0f},        Case{-kInf, 2.0f, kInf},
             Case{10.0f, 39.0f, kInf},         Case{0.1f, 50.0f, 0.0f},
             Case{9.0f, 0.5f, 3.0f},           Case{16.0f, 0.25f, 2.0f},
             Case{2.0f, -149.0f, kTiny},       Case{2.0f, -150.0f, 0.0f},  // a tie to even
             Case{0x1p-50f, 3.0f, 0.0f},       Case{0x1.8p-75f, 2.0f, kTiny},
             Case{4097.0f, 2.0f, 16785408.0f},  // 2^24 + 2^13 + 1: a tie, to even
             Case{4099.0f, 2.0f, 16801800.0f},  // 2^24 + 24585: a tie as well
             Case{0.25f, 1.5f, 0.125f},        Case{65536.0f, 0.4375f, 128.0f},
         }) {
        const float got = exactPow(c.x, c.y);
        EXPECT_TRUE(sameFloat(got, c.expected))
            << "pow(" << c.x << ", " << c.y << ") = " << got;
        const float accurate = exactPowAccurate(c.x, c.y);
        EXPECT_TRUE(sameFloat(accurate, c.expected))
            << "exact path pow(" << c.x << ", " << c.y << ") = " << accurate;
        EXPECT_TRUE(sameFloat(referencePow(c.x, c.y), c.expected));
    }
}

TEST(ExactMath, ExpSpecialValues) {
    for (const float x : {0.0f, -0.0f, kInf, -kInf, kNaN, 88.72283f, 88.72284f, -103.97208f,
                          -103.97207f, -87.33655f, 1e-30f, -1e-30f, 0x1p-25f, -0x1p-25f}) {
        EXPECT_TRUE(sameFloat(exactExp(x), referenceExp(x))) << x;
        EXPECT_TRUE(sameFloat(exactExpAccurate(x), referenceExp(x))) << x;
    }
}

// A thinned sweep over every bit pattern; scripts/math-sweep.sh runs all 2^32.
TEST(ExactMath, ExpMatchesMpfrOnASweep) { EXPECT_EQ(sweepExp(2111, 17), 0u); }

// The renderer's own exponents and a few others, over bases in [0, 1.5].
TEST(ExactMath, PowMatchesMpfrOverBases) {
    for (const float y : {0.4166667f, 0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 15.0f, 20.0f, 60.0f,
                          120.0f, 1000.0f, -1.0f, -2.5f, 7.3f, -0.013f, 1025.0f})
        EXPECT_EQ(sweepPowOverBase(y, 4099), 0u) << "y = " << y;
}

TEST(ExactMath, PowMatchesMpfrOnRandomPairs) {
    EXPECT_EQ(sweepPowRandom(1, 2000000), 0u);
    // The exact path is rarely reached from the fast one; check it on its own.
    EXPECT_EQ(sweepPowAccurateRandom(2, 200000), 0u);
}
