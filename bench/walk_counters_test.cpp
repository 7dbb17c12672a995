#include "bench/walk_counters.h"

#include <gtest/gtest.h>

#include "bench/sphere_families.h"
#include "frame/frame_ray_census.h"
#include "render/test_scenes.h"
#include "scenefile/scene_loader.h"

namespace {

// The counting kernels put one query per ray that the census counts, on the
// level where the census counts it, on every route: packets in order (few
// spheres), row candidates and the binary index, the wide index for single
// rays; and their steps land on the queries that take them.
TEST(WalkCounters, CountTheRaysOfTheCensusOnEveryRoute) {
    Scene mirrors;
    ASSERT_TRUE(loadScene(mirrors, ORBSHADE_SCENES "/mirror-box/scene.txt"));
    Scene series = sphereSeriesScene(300);
    series.width = 160, series.height = 120;
    const Scene scenes[] = {testScenes::smallShowcase(), mirrors, series};
    std::vector<SimdLevel> levels = {SimdLevel::Sse2};
    if (bestSimdLevel() == SimdLevel::Avx2) levels.push_back(SimdLevel::Avx2);
    for (const Scene& scene : scenes) {
        const RayCensus census = countFrameRays(scene, scene.width, scene.height);
        for (const SimdLevel level : levels) {
            const WalkCounters c = countFrameWalks(scene, level, 3);
            uint64_t mirror = 0, shadow = 0, singleRays = 0, nodes = 0;
            for (int l = 0; l < kMaxTraceLevels; ++l) {
                if (l > 0) mirror += c.at[kNearestQuery][l].rays;
                for (const int q : {kNearestQuery, kShadowQuery}) {
                    singleRays += c.at[q][l].singleRays;
                    nodes += c.at[q][l].nodes;
                    EXPECT_LE(c.at[q][l].singleRays, c.at[q][l].rays);
                    EXPECT_LE(c.at[q][l].metLanes, c.at[q][l].liveLanes);
                }
                shadow += c.at[kShadowQuery][l].rays;
            }
            const char* name = simdLevelName(level);
            EXPECT_EQ(c.at[kNearestQuery][0].rays, census.primary) << name;
            EXPECT_EQ(mirror, census.mirror) << name;
            EXPECT_EQ(shadow, census.shadow) << name;
            // Single rays and index nodes where the scene has an index.
            EXPECT_EQ(singleRays > 0, scene.spheres.size() >= 128) << name;
            EXPECT_EQ(nodes > 0, scene.spheres.size() >= 8) << name;
        }
    }
}

}  // namespace
