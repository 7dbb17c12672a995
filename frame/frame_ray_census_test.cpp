#include "frame/frame_ray_census.h"

#include <gtest/gtest.h>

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

}  // namespace
