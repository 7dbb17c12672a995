#include "frame/frame_ray_census.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/packet/prepared_scene.h"
#include "render/test_scenes.h"
#include "scenefile/scene_loader.h"

namespace {

// The parallel counts must be the census's own, row split or not, and from an
// origin those of the same region of a larger frame's rows.
TEST(FrameRayCensus, CountsWhatCountRaysCounts) {
    Scene mirrors;
    ASSERT_TRUE(loadScene(mirrors, ORBSHADE_SCENES "/mirror-box/scene.txt"));
    const Scene scenes[] = {mirrors, testScenes::smallShowcase()};
    for (const Scene& scene : scenes) {
        // An odd size, so that no row split comes out even.
        const RayCensus expected = countRays(scene, 161, 117);
        for (const int threads : {0, 3}) {
            const RayCensus got = countFrameRays(scene, 161, 117, 0, 0, threads);
            EXPECT_EQ(got.primary, expected.primary) << scene.spheres.size() << " spheres";
            EXPECT_EQ(got.mirror, expected.mirror) << scene.spheres.size() << " spheres";
            EXPECT_EQ(got.shadow, expected.shadow) << scene.spheres.size() << " spheres";
        }
        EXPECT_GT(expected.mirror, 0u);
        EXPECT_GT(expected.shadow, 0u);
        RayCensus region;
        for (int y = 5; y < 5 + 40; ++y) {
            const RayCensus row = countRowRays(scene, 30, y, 7);
            region.primary += row.primary;
            region.mirror += row.mirror;
            region.shadow += row.shadow;
        }
        const RayCensus got = countFrameRays(scene, 30, 40, 7, 5, 2);
        EXPECT_EQ(got.total(), region.total());
        EXPECT_EQ(got.shadow, region.shadow);
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A square of mirror spheres n x n between two mirror walls, every ray
// bouncing all ten levels where it can: enough spheres for the wide index as
// the frames build it.
Scene mirrorGrid(int n) {
    Scene s;
    s.width = 48;
    s.height = 36;
    s.materials = {testScenes::shiny(0.5f, 1.0f, 20.0f), testScenes::shiny(0.3f, 0.7f, 9.0f)};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s.spheres.push_back({{(i + 0.5f) * 48.0f / n, (j + 0.5f) * 36.0f / n,
                                  static_cast<float>((i * 7 + j * 3) % 11) * 4.0f},
                                 0.4f * 36.0f / n,
                                 (i + j) % 2});
    s.planes = {{{0.1f, 0.05f, -1}, {0, 0, 60}, 0}, {{0, 0, 1}, {0, 0, -1200}, 0}};
    s.lights = {testScenes::whiteLight({24, 18, -400}), testScenes::whiteLight({-50, 90, 30})};
    return s;
}

// The fast census against the literal one on scenes that take every route of
// its nearest hits: no index, an index (its own wide one from eight spheres on),
// outliers beside it, rays grazing spheres (primary and mirrored), mirrored
// rays outside both direction classes (off a plane whose normal is so short
// that normalizing it leaves it far from unit length), lights far away or not
// finite, and values that are not finite.
TEST(FrameRayCensus, CountsWhatTheLiteralTraceCountsOnEveryRoute) {
    std::mt19937 rng(41);
    struct Case {
        std::string name;
        Scene scene;
    };
    std::vector<Case> cases;
    cases.push_back({"no index", testScenes::smallShowcase()});
    Scene box;
    ASSERT_TRUE(loadScene(box, ORBSHADE_SCENES "/mirror-box/scene.txt"));
    box.width = 96, box.height = 72;
    cases.push_back({"mirror box", box});
    cases.push_back({"a mirror grid", mirrorGrid(5)});
    cases.push_back({"a wide mirror grid", mirrorGrid(13)});
    for (int i = 0; i < 3; ++i)
        cases.push_back({"grazing " + std::to_string(i), testScenes::grazingScene(rng)});
    {
        Scene s = testScenes::grazingScene(rng);
        const std::vector<Sphere> outliers = {
            {{1e7f + 20.0f, 8, 0}, 1e7f, 0}, {{kNaN, 5, 0}, 4, 1},
            {{13, 5, kInf}, 4, 1},           {{5, 5, 0}, kInf, 0},
            {{3e6f, -3e6f, 100}, 1, 0},      {{12, 8, -200}, 3e6f, 1}};
        s.spheres.insert(s.spheres.begin() + 5, outliers.begin(), outliers.end());
        cases.push_back({"outliers", s});
    }
    {
        Scene s = testScenes::grazingScene(rng);
        s.planes[0].normal = s.planes[0].normal * 1e-22f;
        cases.push_back({"mirror rays in no direction class", s});
    }
    {
        Scene s = testScenes::grazingScene(rng);
        for (const Vec3 light : {Vec3{12, 8, -1e12f}, Vec3{1e30f, 0, 0}, Vec3{kInf, 0, -1e5f},
                                 Vec3{0, kNaN, -1e5f}})
            s.lights.push_back(testScenes::whiteLight(light));
        cases.push_back({"far lights", s});
    }
    {
        Scene s = mirrorGrid(4);
        s.spheres.push_back({{kNaN, 5, 0}, 4, 1});
        s.spheres.push_back({{13, 5, 0}, kInf, 0});
        s.planes.push_back({{0, kNaN, -1}, {0, 0, 10}, 1});
        s.planes.push_back({{0, 0, -1}, {0, 0, kInf}, 1});
        s.materials[1].reflection = kNaN;
        cases.push_back({"values that are not finite", s});
    }
    for (const Case& c : cases) {
        const RayCensus expected = countRays(c.scene, c.scene.width, c.scene.height);
        const RayCensus got = countFrameRays(c.scene, c.scene.width, c.scene.height);
        EXPECT_EQ(got.primary, expected.primary) << c.name;
        EXPECT_EQ(got.mirror, expected.mirror) << c.name;
        EXPECT_EQ(got.shadow, expected.shadow) << c.name;
        EXPECT_GT(expected.mirror, 0u) << c.name;
    }
    // The routes are taken: the index where a scene has one, with outliers.
    PreparedScene prepared;
    prepareScene(cases[2].scene, prepared);
    EXPECT_GT(prepared.view.nodeCount, 0);
    EXPECT_EQ(prepared.view.wideNodeCount, 0);  // the census builds its own
    prepareScene(cases[3].scene, prepared);
    EXPECT_GT(prepared.view.wideNodeCount, 0);
    prepareScene(cases[7].scene, prepared);
    EXPECT_GT(prepared.view.outlierCount, 0);
}

}  // namespace
