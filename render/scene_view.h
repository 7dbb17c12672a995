#pragma once

#include <cstdint>

#include "render/box_padding.h"

// The read-only form of a prepared scene that the packet kernels take: plain
// pointers into the prepared storage, structure of arrays, materials resolved
// per object. Objects are numbered spheres first, then planes.

// A node of the bounding volume hierarchy over the spheres. Its box holds its
// spheres (center +- |size|, rounded outward); the kernels widen it by the
// rounding error bound of the literal sphere test before they test a ray (see
// box_padding.h). A leaf (count > 0) holds spheres[first .. first + count) of
// SceneView::leafSpheres; an inner node's children are the next node and node
// `first`.
struct BvhNode {
    float minX, minY, minZ;
    float maxX, maxY, maxZ;
    int32_t first;
    int32_t count;
    int32_t splitAxis;
    // How far to widen the box for each PaddingClass, for rays whose accepted
    // roots lie below kMaxHitDistance.
    float pad[kPaddingClasses];
};

struct LeafSphere {
    float x, y, z;
    float radiusSquared;
    int32_t index;
};

// From an exposure sum above the sRGB linear segment to its pixel byte: the byte
// is the number of thresholds at or below the sum. Sums up to 1 (every sum of
// four exposed samples) find it in a bucket of 2^shift float bit patterns, each
// holding at most one threshold; others by bisection.
struct SrgbByteTable {
    static constexpr int kMostBuckets = 2048;
    float thresholds[256];             // 255 ascending, then a NaN, which is never counted
    uint32_t firstBits;                // the least float above the linear segment
    uint32_t lastBits;                 // 1.0
    int shift;                         // -1: no buckets, bisection only
    uint8_t bucketByte[kMostBuckets];  // the byte at the bucket's first float
    float bucketNext[kMostBuckets];    // its one threshold above that, or infinity
};

struct SceneView {
    int sphereCount;
    const float *sphereX, *sphereY, *sphereZ, *sphereRadiusSquared;
    int planeCount;
    const float *planeNormalX, *planeNormalY, *planeNormalZ;
    const float *planeCenterX, *planeCenterY, *planeCenterZ;
    int lightCount;
    const float *lightX, *lightY, *lightZ;
    const float *lightRed, *lightGreen, *lightBlue;
    // Material of each object.
    const float *diffuseRed, *diffuseGreen, *diffuseBlue, *reflection;
    const float *specularRed, *specularGreen, *specularBlue, *power;
    // The power where it is an integer from 1 to 1024 in magnitude (square and
    // multiply), else 0.
    const float *squaringPower;
    // The sphere index; nodeCount 0 when the spheres are tested one by one.
    // Spheres that it cannot bound (a coordinate or size beyond 2^20, or not
    // finite) are the outliers, tested one by one beside it.
    // A ray whose limit L exceeds kMaxHitDistance (a shadow ray toward a far
    // light) widens every box by padGrowth * (L - kMaxHitDistance) more.
    float padGrowth[kPaddingClasses];
    float largestRadius;  // of the spheres in the index
    int nodeCount;
    const BvhNode *nodes;
    const LeafSphere *leafSpheres;
    int outlierCount;
    const LeafSphere *outliers;
    const SrgbByteTable *srgb;
};
