#include "bench/parallel_ray_census.h"

#include <gtest/gtest.h>

#include <string>

#include "bench/sphere_families.h"
#include "scenefile/scene_loader.h"

namespace {

// The benchmark's counts must be the census's own, row split or not.
TEST(ParallelRayCensus, CountsWhatCountRaysCounts) {
    Scene mirrors;
    ASSERT_TRUE(loadScene(mirrors, ORBSHADE_SCENES "/mirror-box/scene.txt"));
    const Scene scenes[] = {mirrors, sphereSeriesScene(3), sphereSeriesScene(300)};
    for (const Scene& scene : scenes) {
        // An odd size, so that no row split comes out even.
        const RayCensus expected = countRays(scene, 161, 117);
        const RayCensus got = countRaysInParallel(scene, 161, 117);
        EXPECT_EQ(got.primary, expected.primary) << scene.spheres.size() << " spheres";
        EXPECT_EQ(got.mirror, expected.mirror) << scene.spheres.size() << " spheres";
        EXPECT_EQ(got.shadow, expected.shadow) << scene.spheres.size() << " spheres";
        EXPECT_GT(got.mirror, 0u);
        EXPECT_GT(got.shadow, 0u);
    }
}

}  // namespace
