/*
 * Computes exp and pow correctly rounded to binary32 with MPFR and compares the exact functions
 * with those results bit for bit. A per-thread context holds the 24-bit variables; a reference
 * call loads its arguments there, runs one MPFR operation and lets finish turn the result into a
 * float. The sweeps walk bit patterns or draw seeded random bases and pairs, and count the
 * differences through report.
 */
#include "math/mpfr_reference.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "math/exact_math.h"
#include "math/float_bits.h"

namespace {

// Precision 24 with the exponent range of binary32, subnormals emulated.
struct Binary32Context {
    mpfr_t x, y, r;
    Binary32Context() {
        // MPFR keeps significands in [1/2, 1), so the smallest subnormal, 2^-149, is 0.5 * 2^-148,
        // and finite floats stay below 2^128. The range applies to the whole thread, not just to
        // these variables.
        mpfr_set_emin(-148);
        mpfr_set_emax(128);
        mpfr_inits2(24, x, y, r, static_cast<mpfr_ptr>(nullptr));
    }
    ~Binary32Context() { mpfr_clears(x, y, r, static_cast<mpfr_ptr>(nullptr)); }
    // Needs the ternary value of the operation that has just written r: it tells mpfr_subnormalize
    // on which side of the exact result r lies, so that a subnormal is not rounded twice. After
    // that r fits a float and mpfr_get_flt loses nothing.
    float finish(int inexact) {
        inexact = mpfr_subnormalize(r, inexact, MPFR_RNDN);
        return mpfr_get_flt(r, MPFR_RNDN);
    }
};

Binary32Context& context() {
    thread_local Binary32Context c;
    return c;
}

bool report(uint64_t& mismatches, const char* what, float x, float y, float got, float want) {
    ++mismatches;
    if (mismatches <= 5) std::printf("%s(%a, %a): got %a, want %a\n", what, x, y, got, want);
    return false;
}

// Pairs from every region that matters: ordinary bases and exponents, bases near
// 1 with large exponents, results near overflow and in the subnormals, integer
// exponents, and raw bit patterns.
void randomPair(std::mt19937_64& rng, float& x, float& y) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (rng() % 6) {
        case 0:
            x = floatFromBits(static_cast<uint32_t>(rng()));
            y = floatFromBits(static_cast<uint32_t>(rng()));
            break;
        case 1:
            x = unit(rng) * 4.0f;
            y = (unit(rng) - 0.5f) * 64.0f;
            break;
        case 2: {
            // x lies within 2^-11 of 1 and |y| goes up to 2^21, so |y log2 x| can reach about
            // 1477, far past overflow and underflow.
            x = 1.0f + (unit(rng) - 0.5f) * 0x1p-10f;
            y = (unit(rng) - 0.5f) * 0x1p22f;
            break;
        }
        case 3: {  // |y log2 x| near 128 or 149
            x = floatFromBits(0x3f800000u + static_cast<uint32_t>(rng() % 0x3f000000u));
            const float target = (rng() & 1) ? 128.0f : -149.5f;
            // For x = 4 and the target 128, log2 x is 2 and y lands near 64, so x^y is about
            // 2^128; the last factor shifts y by at most one part in 512.
            y = target / std::log2(x) * (1.0f + (unit(rng) - 0.5f) * 0x1p-8f);
            break;
        }
        case 4:
            x = unit(rng) * 1.5f;
            y = static_cast<float>(static_cast<int>(rng() % 2049) - 1024);
            break;
        default:
            x = floatFromBits(static_cast<uint32_t>(rng()) & 0x7fffffffu);
            y = (unit(rng) - 0.5f) * 8.0f;
            break;
    }
}

template <class Function>
uint64_t sweepPowPairs(uint64_t seed, uint64_t count, Function function, const char* what) {
    std::mt19937_64 rng(seed);
    uint64_t mismatches = 0;
    for (uint64_t i = 0; i < count; ++i) {
        float x = 0, y = 0;
        randomPair(rng, x, y);
        const float got = function(x, y);
        const float want = referencePow(x, y);
        if (!sameFloat(got, want)) report(mismatches, what, x, y, got, want);
    }
    return mismatches;
}

}  // namespace

float referenceExp(float x) {
    Binary32Context& c = context();
    mpfr_set_flt(c.x, x, MPFR_RNDN);
    return c.finish(mpfr_exp(c.r, c.x, MPFR_RNDN));
}

float referencePow(float x, float y) {
    Binary32Context& c = context();
    mpfr_set_flt(c.x, x, MPFR_RNDN);
    mpfr_set_flt(c.y, y, MPFR_RNDN);
    return c.finish(mpfr_pow(c.r, c.x, c.y, MPFR_RNDN));
}

bool sameFloat(float a, float b) {
    // Zeros of different sign count as different, while the payload of a NaN does not matter.
    return (std::isnan(a) && std::isnan(b)) || floatBits(a) == floatBits(b);
}

uint64_t sweepExp(uint64_t stride, uint64_t offset) {
    uint64_t mismatches = 0;
    // The 64-bit counter can reach 2^32 and end the loop, where a 32-bit one would wrap to 0. The
    // stride must be at least 1 for b to advance.
    for (uint64_t b = offset; b < (uint64_t(1) << 32); b += stride) {
        const float x = floatFromBits(static_cast<uint32_t>(b));
        const float got = exactExp(x);
        const float want = referenceExp(x);
        if (!sameFloat(got, want)) report(mismatches, "exp", x, 0, got, want);
    }
    return mismatches;
}

uint64_t sweepPowOverBase(float y, uint64_t stride, uint64_t offset) {
    uint64_t mismatches = 0;
    // Non-negative floats sort like their bit patterns, so counting up to the pattern of 1.5 stays
    // within [0, 1.5].
    for (uint64_t b = offset; b <= floatBits(1.5f); b += stride) {
        const float x = floatFromBits(static_cast<uint32_t>(b));
        const float got = exactPow(x, y);
        const float want = referencePow(x, y);
        if (!sameFloat(got, want)) report(mismatches, "pow", x, y, got, want);
    }
    return mismatches;
}

uint64_t sweepPowIntegerExponents(uint64_t nearOne, uint64_t elsewhere, uint64_t part) {
    const uint32_t first = floatBits(0.85f);
    const uint32_t last = floatBits(1.0f + 0x1p-8f);
    // last - first is 2549350, so nearOne = 1000 gives a stride of 2549. The inner maximum avoids
    // a division by zero, the outer one a stride of 0 when nearOne exceeds the range.
    const uint64_t stride =
        std::max<uint64_t>(1, (last - first) / std::max<uint64_t>(1, nearOne));
    uint64_t mismatches = 0;
    for (int n = -1024; n <= 1024; ++n) {
        const float y = static_cast<float>(n);
        // Exponent -1024 gives seed 976000 for part 0 and 976001 for part 1, and -1023 starts at
        // 977000, so seeds stay distinct while part is below 1000.
        std::mt19937_64 rng(static_cast<uint64_t>(n + 2000) * 1000 + part);
        const auto check = [&](float x) {
            const float got = exactPow(x, y);
            const float want = referencePow(x, y);
            if (!sameFloat(got, want)) report(mismatches, "pow", x, y, got, want);
        };
        // Offset by the exponent and the part, so that they meet other bases.
        const uint64_t offset =
            (static_cast<uint64_t>(n + 1024) * 7919 + part * 104729) % stride;
        for (uint64_t b = first + offset; b <= last; b += stride)
            check(floatFromBits(static_cast<uint32_t>(b)));
        for (uint64_t i = 0; i < elsewhere; ++i)
            check(floatFromBits(static_cast<uint32_t>(rng()) & 0x7fffffffu));
    }
    return mismatches;
}

uint64_t sweepPowRandom(uint64_t seed, uint64_t count) {
    return sweepPowPairs(seed, count, exactPow, "pow");
}

uint64_t sweepPowAccurateRandom(uint64_t seed, uint64_t count) {
    return sweepPowPairs(seed, count, exactPowAccurate, "powAccurate");
}
