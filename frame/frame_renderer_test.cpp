#include "frame/frame_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/test_scenes.h"

namespace {

constexpr Pixel kUnwritten = 0xFF000000u;  // no rendered pixel has a high byte

}  // namespace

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
        std::vector<Pixel> buffer(80 * 60 + 64, kUnwritten);
        renderFrame(scene, buffer.data());
        const size_t written = c.width > 0 && c.height > 0 ? size_t(c.width) * c.height : 0;
        for (size_t i = 0; i < buffer.size(); ++i) {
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
    EXPECT_NE(image[30 * scene.width + 25], 0u);  // center of sphere 0
}

// Rays grazing spheres through the index, at every level and thread count: the
// literal image. Heights below 64 leave threads idle.
TEST(FrameRenderer, EveryLevelAndThreadCountGivesTheLiteralImage) {
    std::mt19937 rng(99);
    Scene scene = testScenes::grazingScene(rng);
    scene.width = 67;
    scene.height = 9;
    const size_t count = static_cast<size_t>(scene.width) * scene.height;
    PreparedScene prepared;
    std::vector<Pixel> literal(count, kUnwritten);
    renderFrame(scene, literal.data(), prepared, SimdLevel::Literal, 1);
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (level > bestSimdLevel()) continue;
        for (const int threads : {1, 2, 64, 0}) {
            std::vector<Pixel> image(count, kUnwritten);
            renderFrame(scene, image.data(), prepared, level, threads);
            EXPECT_EQ(image, literal) << simdLevelName(level) << ", " << threads << " threads";
        }
        EXPECT_GT(prepared.view.nodeCount, 0);
    }
}
