#include "render/vec3.h"

#include <gtest/gtest.h>

#include "render/scene.h"

TEST(Vec3, NormalizeAndMirror) {
    // 1 / sqrt(25) rounds to the float nearest 0.2, and 3 and 4 times it round
    // to the floats nearest 0.6 and 0.8: the same bits on every machine.
    const Vec3 n = normalize({3, 0, 4});
    EXPECT_EQ(n.x, 0.6f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.8f);
    const Vec3 m = mirror({0, 0, 1}, {0, 0, -1});
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
    EXPECT_EQ(m.z, -1.0f);
}

TEST(Scene, GrownRecordsAreZero) {
    Scene scene;
    scene.materials.resize(2);
    scene.spheres.resize(1);
    EXPECT_EQ(scene.materials[1].diffuse.red, 0.0f);
    EXPECT_EQ(scene.materials[1].power, 0.0f);
    EXPECT_EQ(scene.materials[1].reflection, 0.0f);
    EXPECT_EQ(scene.spheres[0].size, 0.0f);
    EXPECT_EQ(scene.spheres[0].center.z, 0.0f);
    EXPECT_EQ(scene.spheres[0].materialId, 0);
}
