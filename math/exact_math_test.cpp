#include "math/exact_math.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/exact_math_core.h"
#include "math/mpfr_reference.h"
#include "math/pow_worst_cases.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// The largest relative error of a fast path's double against MPFR's value,
// for the bound that the tolerance beside it covers.
class ErrorMeter {
public:
    ErrorMeter() { mpfr_inits2(256, exact_, error_, static_cast<mpfr_ptr>(nullptr)); }
    ~ErrorMeter() { mpfr_clears(exact_, error_, static_cast<mpfr_ptr>(nullptr)); }
    mpfr_ptr exact() { return exact_; }
    // |got - exact| / |exact|.
    double relativeError(double got) {
        mpfr_sub_d(error_, exact_, got, MPFR_RNDN);
        mpfr_div(error_, error_, exact_, MPFR_RNDN);
        return std::fabs(mpfr_get_d(error_, MPFR_RNDN));
    }

private:
    mpfr_t exact_, error_;
};

}  // namespace

// Each fast path's error at the inputs that make it largest stays below the
// tolerance that its rounding test assumes (the sweep script prints the ratios
// over more inputs).
TEST(ExactMath, FastPathErrorsStayBelowTheirTolerances) {
    ErrorMeter meter;
    mpfr_t x;
    mpfr_init2(x, 64);
    // Square and multiply: bases near 1 (x^n stays in range, no error cancels)
    // with the largest exponents, and every exponent on a few bases.
    double worstPowerRatio = 0.0;
    const auto power = [&](float base, uint32_t n, bool negative) {
        mpfr_set_flt(x, base, MPFR_RNDN);
        mpfr_pow_si(meter.exact(), x, negative ? -static_cast<long>(n) : static_cast<long>(n),
                    MPFR_RNDN);
        const double p = integerPowerFast(static_cast<double>(base), n);
        const double error = meter.relativeError(negative ? 1.0 / p : p);
        EXPECT_LT(error, integerPowerTolerance(n) * 0.5) << base << "^" << n;
        worstPowerRatio = std::max(worstPowerRatio, error / (n * 0x1p-53));
    };
    for (uint32_t n = 1000; n <= 1024; ++n)
        for (float base = 1.0f - 0x1p-12f; base < 1.0f + 0x1p-12f;
             base = std::nextafter(base, 2.0f) + 0x1p-20f)
            for (const bool negative : {false, true}) power(base, n, negative);
    for (uint32_t n = 1; n <= 1024; ++n)
        for (const float base : {0.97f, 0.9990001f, 1.0001f, 1.5f})
            for (const bool negative : {false, true}) power(base, n, negative);
    EXPECT_GT(worstPowerRatio, 0.25);  // the bound n u is nearly reached
    EXPECT_LE(worstPowerRatio, 1.0);

    // exp over its whole range.
    for (float v = -104.0f; v <= 104.0f; v += 0.0137f) {
        mpfr_set_flt(x, v, MPFR_RNDN);
        mpfr_exp(meter.exact(), x, MPFR_RNDN);
        EXPECT_LT(meter.relativeError(expFast(static_cast<double>(v))), kExpTolerance * 0.5)
            << v;
    }
    // The log path: |z| near its largest, and bases near 1.
    for (int i = 0; i < 20000; ++i) {
        const float base = i % 2 ? 1.0f + static_cast<float>(i) * 0x1p-24f
                                 : static_cast<float>(i + 1) * 0.0037f;
        const float y = (i % 3 == 0 ? 140.0f : 1.3f) / std::log2(base) * (i % 4 ? 1 : -1);
        const double z = yLog2Fast(static_cast<double>(base), static_cast<double>(y));
        if (std::fabs(z) > 140.0 || !std::isfinite(z)) continue;
        mpfr_set_flt(x, base, MPFR_RNDN);
        mpfr_t yy;
        mpfr_init2(yy, 24);
        mpfr_set_flt(yy, y, MPFR_RNDN);
        mpfr_pow(meter.exact(), x, yy, MPFR_RNDN);
        mpfr_clear(yy);
        const double tolerance = (std::fabs(z) + 1.0) * kLogPowerToleranceScale;
        EXPECT_LT(meter.relativeError(exp2Fast(z)), tolerance * 0.5) << base << "^" << y;
    }
    mpfr_clear(x);
}

TEST(ExactMath, IntegerPowersAtTheirWorstCases) {
    for (const WorstPower& c : kWorstIntegerPowers) {
        EXPECT_TRUE(sameFloat(referencePow(c.x, c.y), c.expected));
        EXPECT_TRUE(sameFloat(exactPow(c.x, c.y), c.expected))
            << std::hexfloat << "pow(" << c.x << ", " << c.y << ") = " << exactPow(c.x, c.y);
    }
}

// Every integer exponent a material can have, over bases near 1 and elsewhere
// (thinned; the sweep script runs a dense sample).
TEST(ExactMath, PowMatchesMpfrForEveryIntegerExponent) {
    EXPECT_EQ(sweepPowIntegerExponents(48, 16), 0u);
}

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
