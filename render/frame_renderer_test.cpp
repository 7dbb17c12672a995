/*
 * Checks the tone mapping arithmetic on single colors, then whole images from renderFrame. Two of
 * the image tests prefill their buffers with a value that rendering cannot produce, so that a
 * skipped pixel or a stray write shows up. Expected values are compared exactly, with no
 * tolerance.
 */
#include "render/frame_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/test_scenes.h"

namespace {

// Adds the color four times because renderFrame sums 2 x 2 samples per pixel before packing.
Pixel packFourSamples(Color c) {
    ExposureSum sum;
    for (int i = 0; i < 4; ++i) sum.add(c);
    return sum.pack();
}

constexpr Pixel kUnwritten = 0xFF000000u;  // no rendered pixel has a high byte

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
    const float threshold = 0.0031308f;
    EXPECT_EQ(encodeSrgb(threshold), threshold * 12.92f);
    // nextafter gives the smallest float above the threshold, so the two segments are tested one
    // float apart; the last check proves that their formulas differ there.
    const float above = std::nextafter(threshold, 1.0f);
    EXPECT_EQ(encodeSrgb(above), 1.055f * std::pow(above, 0.4166667f) - 0.055f);
    EXPECT_NE(encodeSrgb(above), above * 12.92f);
}

TEST(ToneMap, NegativeValuesTruncateTowardZeroWithoutOverflow) {
    // As a byte, -2 wraps modulo 256 to 254, which is 0xFE.
    EXPECT_EQ(channelByte(-0.01f), 0xFEu);  // -2.55 truncates to -2
    EXPECT_EQ(channelByte(-1e30f), 0u);
    EXPECT_EQ(channelByte(-std::numeric_limits<float>::infinity()), 0u);
}

TEST(FrameRenderer, ImageDoesNotDependOnThreadCount) {
    for (const int height : {60, 5}) {  // 5 rows leave most of 64 threads idle
        Scene scene = testScenes::smallShowcase();
        scene.height = height;
        const size_t count = static_cast<size_t>(scene.width) * height;
        std::vector<Pixel> reference(count, kUnwritten);
        renderFrame(scene, reference.data());
        for (const Pixel p : reference) ASSERT_EQ(p >> 24, 0u) << "pixel left unwritten";
        for (const int threads : {7, 1}) {
            std::vector<Pixel> image(count, kUnwritten);
            renderFrame(scene, image.data(), threads);
            EXPECT_EQ(image, reference) << threads << " threads, height " << height;
        }
    }
}

TEST(FrameRenderer, WritesExactlyWidthTimesHeightPixels) {
    struct Case {
        int width, height;
    };
    for (const Case& c :
         {Case{80, 60}, Case{13, 1}, Case{0, 60}, Case{80, 0}, Case{-3, 10}, Case{10, -3}}) {
        Scene scene = testScenes::smallShowcase();
        scene.width = c.width;
        scene.height = c.height;
        // The largest case fills 80 * 60 = 4800 entries, which leaves 64 at the end to catch
        // writes past the image.
        std::vector<Pixel> buffer(80 * 60 + 64, kUnwritten);
        renderFrame(scene, buffer.data());
        // The signs are tested before the cast, since a width of -3 would become a huge size_t.
        const size_t written = c.width > 0 && c.height > 0 ? size_t(c.width) * c.height : 0;
        for (size_t i = 0; i < buffer.size(); ++i) {
            // Comparing two conditions checks both directions: entries below `written` must have
            // changed, and the rest must not.
            ASSERT_EQ(buffer[i] == kUnwritten, i >= written)
                << c.width << "x" << c.height << " at index " << i;
        }
    }
}

TEST(FrameRenderer, PixelsMissingEverythingAreBlack) {
    Scene scene = testScenes::smallShowcase();
    scene.planes.clear();
    std::vector<Pixel> image(size_t(scene.width) * scene.height);
    renderFrame(scene, image.data());
    EXPECT_EQ(image[0], 0u);                      // top-left corner, nothing there
    // Pixels are indexed as row * width + column, so this is row 30, column 25.
    EXPECT_NE(image[30 * scene.width + 25], 0u);  // center of sphere 0
}
