/*
 * Checks the step over repeated calls with exact float comparisons, then the sphere counts around
 * three, which must leave every center alone.
 */
#include "render/sphere_motion.h"

#include <gtest/gtest.h>

TEST(SphereMotion, ThreeSpheresMoveByTwoPerFrameInFloat) {
    Scene scene;
    // 0.1 shows the float rounding of each step; 2^24 + 2 steps exactly by 2.
    scene.spheres = {{{0.1f, 7, 3}, 1, 0}, {{100, 16777218.0f, 0}, 1, 0}, {{5, -3, 0}, 1, 0}};
    // Repeats the same five additions, since adding 10 at once could round differently. The whole
    // numbers are exact: 100 falls to 90 and -3 rises to 7.
    float x0 = 0.1f;
    for (int i = 0; i < 5; ++i) {
        moveSpheres(scene);
        x0 = x0 + 2.0f;
    }
    EXPECT_EQ(scene.spheres[0].center.x, x0);
    EXPECT_EQ(scene.spheres[0].center.y, 7.0f);
    EXPECT_EQ(scene.spheres[0].center.z, 3.0f);
    EXPECT_EQ(scene.spheres[1].center.x, 90.0f);
    EXPECT_EQ(scene.spheres[1].center.y, 16777208.0f);
    EXPECT_EQ(scene.spheres[2].center.x, 5.0f);
    EXPECT_EQ(scene.spheres[2].center.y, 7.0f);
    EXPECT_EQ(scene.spheres[2].size, 1.0f);
}

TEST(SphereMotion, OtherCountsStayPut) {
    for (int count : {0, 1, 2, 4}) {
        Scene scene;
        scene.spheres.assign(count, Sphere{{1, 2, 3}, 4, 0});
        moveSpheres(scene);
        for (const Sphere& s : scene.spheres) {
            EXPECT_EQ(s.center.x, 1.0f);
            EXPECT_EQ(s.center.y, 2.0f);
        }
    }
}
