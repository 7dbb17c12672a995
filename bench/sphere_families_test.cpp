/*
 * Checks the generated sphere scenes in two ways. One test sends them through the scene writer and
 * the loader and expects identical records back. The other compares the members of the series with
 * the dense scene: the summed volume, the box that holds the centers, and the range of sizes and
 * material ids.
 */
#include "bench/sphere_families.h"

#include <gtest/gtest.h>

#include <string>

#include "bench/scene_file_writer.h"
#include "scenefile/same_scene.h"
#include "scenefile/scene_loader.h"

namespace {

// Sums cubed sizes only: the factor 4/3 pi would cancel in the ratio that the test takes.
double sphereVolume(const Scene& scene) {
    double sum = 0.0;
    for (const Sphere& s : scene.spheres) sum += double(s.size) * s.size * s.size;
    return sum;
}

// What orbshade-render renders from a written benchmark scene must be the scene
// that the benchmark timed.
TEST(SphereFamilies, WrittenScenesLoadBackBitForBit) {
    // A scale and seed outside the series, so that the round trip does not rest on the series' own
    // sizes alone.
    std::vector<Scene> scenes = {denseSpheresScene(100, 0.37f, 7)};
    for (const int count : sphereSeriesCounts()) scenes.push_back(sphereSeriesScene(count));
    for (const Scene& scene : scenes) {
        const std::string text = sceneFileText(scene, "a comment\nof two lines");
        Scene loaded;
        ASSERT_TRUE(loadSceneFromText(loaded, text.data(), text.size()).loaded)
            << text.substr(0, 400);
        EXPECT_TRUE(sameScene(loaded, scene)) << scene.spheres.size() << " spheres";
    }
}

TEST(SphereFamilies, SeriesFillsTheBoxAlikeAndMeetsTheDenseScene) {
    const Scene dense = denseSpheresScene(kDenseSceneSpheres);
    // Holds exactly, not just nearly, because the scale for this count is returned as 1 without
    // being computed.
    EXPECT_TRUE(sameScene(sphereSeriesScene(kDenseSceneSpheres), dense));
    for (const int count : sphereSeriesCounts()) {
        const Scene scene = sphereSeriesScene(count);
        ASSERT_EQ(scene.spheres.size(), size_t(count));
        EXPECT_EQ(scene.width, 640);
        EXPECT_EQ(scene.height, 480);
        // Sizes are rounded to 1/64, which moves the sum a little.
        EXPECT_NEAR(sphereVolume(scene) / sphereVolume(dense), 1.0, 0.01) << count;
        const float scale = sphereSeriesSizeScale(count);
        for (const Sphere& s : scene.spheres) {
            // The far edges are included: a center just below 640 can round up to 640 in steps of
            // 1/64.
            ASSERT_TRUE(s.center.x >= 0 && s.center.x <= kDenseBoxWidth && s.center.y >= 0 &&
                        s.center.y <= kDenseBoxHeight && s.center.z >= 0 &&
                        s.center.z <= kDenseBoxDepth)
                << count;
            // Rounding to 1/64 moves a size by at most 1/128, about 0.0078, which the margin of
            // 0.01 covers.
            ASSERT_GE(s.size, kDenseSmallestSize * scale - 0.01f) << count;
            ASSERT_LE(s.size, kDenseLargestSize * scale + 0.01f) << count;
            ASSERT_GE(s.materialId, 0);
            ASSERT_LT(s.materialId, int(scene.materials.size()));
        }
    }
}

}  // namespace
