/*
 * Tests the number readers in two ways: tables of texts with their expected results, and, under
 * glibc, generated texts whose results must match those of the C library. Floating-point results
 * are compared through sameBits, vectors through scanOwn and sameVector. The generators have fixed
 * seeds, so a failing text comes up again on the next run.
 */
#include "scenefile/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Same value, NaNs equal to each other (their payloads are not kept).
bool sameBits(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Comparing bytes tells -0.0 from 0.0, which == would not; the case "-1e-400" needs this.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Vector {
    bool ok = false;
    float x = 0, y = 0, z = 0;
};

Vector scanOwn(const char* text) {
    Vector v;
    v.ok = scanThreeFloats(text, v.x, v.y, v.z);
    return v;
}

// Numbers count only when both scans succeed, because a failed scan may already have stored some:
// "1,2" leaves x = 1 and y = 2, while its table row holds zeros. Widening float to double is
// exact, so sameBits still sees every difference between floats that are not NaN.
bool sameVector(const Vector& a, const Vector& b) {
    return a.ok == b.ok &&
           (!a.ok || (sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z)));
}

}  // namespace

TEST(NumberText, ReadsNumbersAsTheCLibraryDoes) {
    struct Case {
        const char* text;
        double value;
    };
    const double inf = HUGE_VAL;
    // Overflow and underflow both reach readDouble as "out of range" and are told apart by the
    // text's magnitude: "1e400" gives 1 + 400 > 0, so infinity, and "1e-400" gives 1 - 400 < 0, so
    // zero. A dangling marker as in "1e+" is left out of the number, which reads as 1.
    for (const Case& c : {
             Case{"", 0.0},
             Case{"abc", 0.0},
             Case{"0.5", 0.5},
             Case{"  \v\f-12.25e1xyz", -122.5},
             Case{"+.5", 0.5},
             Case{"5.", 5.0},
             Case{"1e", 1.0},
             Case{"1e+", 1.0},
             Case{"0.1", 0.1},
             Case{"3.14159265358979323846264338327950288419716939937510582097494459", M_PI},
             Case{"1e400", inf},
             Case{"-1e400", -inf},
             Case{"1e-400", 0.0},
             Case{"-1e-400", -0.0},
             Case{"4.9406564584124654e-324", 4.9406564584124654e-324},
             Case{"0x1.8p1", 3.0},
             // Correctly rounded into the subnormals, where glibc 2.36's strtod
             // rounds some hexadecimal texts down.
             Case{"0x1.008888889bb998p-1023", 0x0.804444444ddcdp-1022},
             Case{"0x", 0.0},
             Case{"0x.8", 0.5},
             Case{"0x1p99999", inf},
             Case{"-0x1p-99999", -0.0},
             Case{"inf", inf},
             Case{"-Infinity", -inf},
             Case{"infin", inf},
             Case{"1e99999999999999999999999", inf},
             Case{"0.000000000000000000000000000001e-99999999999999999999", 0.0},
         }) {
        EXPECT_TRUE(sameBits(readDouble(c.text), c.value)) << c.text;
    }
    EXPECT_TRUE(std::isnan(readDouble("nan")));
    EXPECT_TRUE(std::isnan(readDouble("-NaN(123)")));
    // The sign needs its own check, since sameBits takes any two NaNs as equal.
    EXPECT_TRUE(std::signbit(readDouble("-nan")));

    struct IntCase {
        const char* text;
        int32_t value;
    };
    // One past the largest int32 saturates, while the smallest fits exactly; it is written as
    // -2147483647 - 1 because 2147483648 does not fit an int. "0x10" stops at the x and gives 0.
    for (const IntCase& c : {
             IntCase{"", 0},
             IntCase{" -42abc", -42},
             IntCase{"+7", 7},
             IntCase{"2147483647", 2147483647},
             IntCase{"2147483648", 2147483647},
             IntCase{"-2147483648", -2147483647 - 1},
             IntCase{"-99999999999999999999999", -2147483647 - 1},
             IntCase{"0x10", 0},
             IntCase{"1.9", 1},
         }) {
        EXPECT_EQ(readInteger(c.text), c.value) << c.text;
    }
}

TEST(NumberText, ScansVectorsAsScanfDoes) {
    struct Case {
        const char* text;
        bool ok;
        float x, y, z;
    };
    // Scanning differs from readDouble here: in "1e,2e+,3" the dangling markers are consumed, so
    // the comma is found next, and "infin" fails because an i after "inf" demands the whole
    // "infinity". "nan(1)" fails as the scan takes only "nan" and then meets a parenthesis instead
    // of a comma.
    for (const Case& c : {
             Case{"1,2,3", true, 1, 2, 3},
             Case{"1,2", false, 0, 0, 0},
             Case{"1,2,3,4", true, 1, 2, 3},
             Case{"1e,2e+,3", true, 1, 2, 3},
             Case{"0x.,0x1p,inf", true, 0, 1, HUGE_VALF},
             Case{"0x,2,3", false, 0, 0, 0},
             Case{"infin,2,3", false, 0, 0, 0},
             Case{"nan(1),2,3", false, 0, 0, 0},
             Case{".,2,3", false, 0, 0, 0},
             Case{"1e39,-1e39,1e-46", true, HUGE_VALF, -HUGE_VALF, 0},
             Case{"1.5e-45,0x1.fffffffp127,-0", true, 1.4e-45f, HUGE_VALF, -0.0f},
             Case{"\v1,\f2,3", true, 1, 2, 3},
             Case{"0.1,0.2,0.3", true, 0.1f, 0.2f, 0.3f},
             Case{"0x1.e5080bp-127,0x8080818p-154,0", true, 0x1.e5080cp-127f, 0x1.010104p-127f,
                  0},
         }) {
        const Vector v = scanOwn(c.text);
        EXPECT_TRUE(sameVector(v, Vector{c.ok, c.x, c.y, c.z})) << c.text;
    }
}

#ifdef __GLIBC__
// Random texts from the characters that numbers are made of, against the C
// library itself: the same acceptance and the same bits.
TEST(NumberText, AgreesWithGlibcOnRandomTexts) {
    // Repeated characters make zeros, ones, points and commas more frequent, so that more texts
    // come near to three numbers.
    const std::string alphabet = "0123456789.,,eEpPxX+-infatyINFATY()\v 0000111.,";
    std::mt19937 random(20261222);
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
        ASSERT_TRUE(sameBits(readDouble(text.c_str()), std::atof(text.c_str()))) << text;
        // strtoll saturates at 64 bits, so clamping its result to int32 gives the expected limit
        // even for longer digit runs.
        ASSERT_EQ(readInteger(text.c_str()),
                  static_cast<int32_t>(std::max<long long>(
                      INT32_MIN, std::min<long long>(
                                     INT32_MAX, std::strtoll(text.c_str(), nullptr, 10)))))
            << text;
        Vector theirs;
        // sscanf returns the number of conversions, or EOF when the input ends before the first,
        // so only 3 means success.
        theirs.ok =
            std::sscanf(text.c_str(), "%f,%f,%f", &theirs.x, &theirs.y, &theirs.z) == 3;
        ASSERT_TRUE(sameVector(scanOwn(text.c_str()), theirs)) << text;
    }
}

// Long and extreme decimal texts, where correct rounding is hardest.
TEST(NumberText, AgreesWithGlibcOnHardRoundings) {
    std::mt19937_64 random(7);
    char text[128];
    for (int i = 0; i < 200000; ++i) {
        double d;
        const uint64_t bits = random();
        // Random bits taken as a double spread over the whole exponent range, subnormals included;
        // the infinities and NaNs among them are skipped.
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        // Nearly halfway texts: 17 and 25 digits, decimal and hexadecimal.
        std::snprintf(text, sizeof text,
                      i % 3 == 0   ? "%.16e"
                      : i % 3 == 1 ? "%.24e"
                                   : "%a",
                      d);
        ASSERT_TRUE(sameBits(readDouble(text), std::strtod(text, nullptr))) << text;
        float x, y, z;
        std::string three = std::string(text) + "," + text + "," + text;
        ASSERT_TRUE(scanThreeFloats(three.c_str(), x, y, z)) << three;
        // The same text stands in all three places, so comparing x is enough to check the rounding
        // to float; many of these doubles lie outside float's range and test its overflow and
        // underflow too.
        ASSERT_TRUE(sameBits(x, std::strtof(text, nullptr))) << text;
    }
}
#endif
