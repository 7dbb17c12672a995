#include "render/ray_census.h"

#include <gtest/gtest.h>

#include "render/test_scenes.h"

using testScenes::matte;
using testScenes::whiteLight;

namespace {

// A 3 x 2 frame has 24 samples, at x = 0, 0.5, ..., 2.5 and y = 0, 0.5, 1, 1.5.
constexpr int kWidth = 3;
constexpr int kHeight = 2;
constexpr uint64_t kSamples = 24;

// A wall at z = 0 facing the camera; with `mirrors` a second one at z = -1500
// faces it, both mirrors. The light between them lies in front of both.
Scene walls(bool mirrors) {
    Scene scene;
    scene.width = 640;  // the census takes its own size
    scene.height = 480;
    scene.materials = {matte(0.5f, mirrors ? 1.0f : 0.0f)};
    scene.planes = {{{0, 0, -1}, {0, 0, 0}, 0}};
    if (mirrors) scene.planes.push_back({{0, 0, 1}, {0, 0, -1500}, 0});
    scene.lights = {whiteLight({0, 0, -100})};
    return scene;
}

}  // namespace

TEST(RayCensus, CountsEachKindOfRayOfAFrame) {
    struct Case {
        const char* name;
        Scene scene;
        RayCensus expected;
    };
    Scene nothing;
    Scene unlit = walls(true);
    unlit.lights.clear();
    // A light behind the wall gets no shadow ray.
    Scene lightBehind = walls(false);
    lightBehind.lights.push_back(whiteLight({0, 0, 100}));
    // Between the mirrors each sample is traced on all ten levels, with one
    // shadow ray on each.
    Scene mirrors = walls(true);
    // A small matte sphere in front of the sample at (0.5, 0.5) alone ends its
    // trace at once; its surface faces away from the light, which is behind it.
    Scene sphere = walls(true);
    sphere.materials.push_back(matte(1.0f));
    sphere.spheres = {{{0.5f, 0.5f, -500}, 0.3f, 1}};
    for (const Case& c : {
             Case{"nothing to hit", nothing, {kSamples, 0, 0}},
             Case{"no light", unlit, {kSamples, kSamples * 9, 0}},
             Case{"a light behind the wall", lightBehind, {kSamples, 0, kSamples}},
             Case{"two mirrors", mirrors, {kSamples, kSamples * 9, kSamples * 10}},
             Case{"a sphere before one sample",
                  sphere,
                  {kSamples, (kSamples - 1) * 9, (kSamples - 1) * 10}},
         }) {
        const RayCensus got = countRays(c.scene, kWidth, kHeight);
        EXPECT_EQ(got.primary, c.expected.primary) << c.name;
        EXPECT_EQ(got.mirror, c.expected.mirror) << c.name;
        EXPECT_EQ(got.shadow, c.expected.shadow) << c.name;
        EXPECT_EQ(got.total(), c.expected.total()) << c.name;
    }
}

TEST(RayCensus, AnEmptyFrameTracesNothing) {
    const Scene scene = walls(true);
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}})
        EXPECT_EQ(countRays(scene, width, height).total(), 0u) << width << "x" << height;
}
