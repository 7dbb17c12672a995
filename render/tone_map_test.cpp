#include "render/tone_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

Pixel packFourSamples(Color c) {
    ExposureSum sum;
    for (int i = 0; i < 4; ++i) sum.add(c);
    return sum.pack();
}

}  // namespace

TEST(ToneMap, FourEqualSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Color sample;
        Pixel expected;
    };
    for (const Case& c : {
             Case{{0, 0, 0}, 0x00000000u}, Case{{1, 1, 1}, 0x00D0D0D0u},
             Case{{0.5f, 0.5f, 0.5f}, 0x00A8A8A8u},
             Case{{1e30f, 1e30f, 1e30f}, 0x00FEFEFEu},  // the brightest is 254
             Case{{nan, 0, 1}, 0x00FF00D0u},            // only a NaN reaches 255
         }) {
        EXPECT_EQ(packFourSamples(c.sample), c.expected)
            << c.sample.red << "," << c.sample.green << "," << c.sample.blue;
    }
}

TEST(ToneMap, ThresholdTakesTheLinearSegment) {
    // 0.0031308 itself takes the line, the next float the power segment, whose
    // value there lies a little below the line's.
    const float threshold = 0.0031308f;
    EXPECT_EQ(encodeSrgb(threshold), 0x1.4b5daap-5f);  // threshold * 12.92
    const float above = std::nextafter(threshold, 1.0f);
    EXPECT_EQ(encodeSrgb(above), 0x1.4b5d94p-5f);  // 1.055 above^0.4166667 - 0.055
    EXPECT_NE(encodeSrgb(above), above * 12.92f);
}

TEST(ToneMap, NegativeValuesTruncateTowardZeroWithoutOverflow) {
    EXPECT_EQ(channelByte(-0.01f), 0xFEu);  // -2.55 truncates to -2
    EXPECT_EQ(channelByte(-1e30f), 0u);
    EXPECT_EQ(channelByte(-std::numeric_limits<float>::infinity()), 0u);
}
