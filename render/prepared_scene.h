#pragma once

#include <vector>

#include "render/scene.h"
#include "render/scene_view.h"

// The per-frame form of a Scene that the packet kernels read: structure of
// arrays, materials resolved per object, the sphere hierarchy and the sRGB
// thresholds. prepareScene rebuilds it between frames into the same storage, so
// that a frame of an unchanged scene shape allocates nothing.
struct PreparedScene {
    std::vector<float> sphereX, sphereY, sphereZ, sphereRadiusSquared;
    std::vector<float> planeNormalX, planeNormalY, planeNormalZ;
    std::vector<float> planeCenterX, planeCenterY, planeCenterZ;
    std::vector<float> lightX, lightY, lightZ, lightRed, lightGreen, lightBlue;
    std::vector<float> diffuseRed, diffuseGreen, diffuseBlue, reflection;
    std::vector<float> specularRed, specularGreen, specularBlue, power, squaringPower;
    std::vector<BvhNode> nodes;
    std::vector<LeafSphere> leafSpheres;
    std::vector<LeafSphere> outlierSpheres;  // beside the hierarchy, in index order
    std::vector<int32_t> buildOrder;
    std::vector<Sphere> indexedSpheres;  // the spheres the hierarchy was built (or not) for
    float largestRadius = 0.0f;          // their largest |size|
    SceneView view{};
};

// From this count of spheres within the hierarchy's bounds on, they are found
// through it, and the others beside it.
constexpr int kSpheresForHierarchy = 8;

void prepareScene(const Scene& scene, PreparedScene& prepared);

// The sums above the sRGB linear segment at which the pixel byte first reaches
// 1, 2, ..., 255, with their buckets; computed once from the exact scalar tone
// map.
const SrgbByteTable& srgbByteTable();
