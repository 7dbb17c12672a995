#pragma once

#include <cstdint>
#include <vector>

#include "render/packet/box_padding.h"
#include "render/scene.h"

// An eight-wide hierarchy over the spheres, for rays traced one at a time: once
// the rays of a packet have scattered (shadow rays from the first mirror level
// on, mirror rays from the second), a packet walks the union of its rays' paths
// and most of its lanes idle, while one ray against eight boxes, or against
// eight spheres, keeps every lane busy. The packet hierarchy (sphere_hierarchy.h)
// stays for the coherent rays.

constexpr int kWideArity = 8;

// A node holds up to eight children, as structure of arrays so that one ray
// meets all their boxes at once. Each child's box holds its spheres
// (center +- |size|, rounded outward) and carries its own padding per class,
// from the least and largest radius below it (box_padding.h). A child >= 0 is
// a node; ~child is a sphere block. Slots from `count` on are empty: their
// boxes are zero and must be masked by the count, as an inverted box would not
// fail every slab test.
struct alignas(32) WideNode {
    float minX[kWideArity], minY[kWideArity], minZ[kWideArity];
    float maxX[kWideArity], maxY[kWideArity], maxZ[kWideArity];
    float pad[kPaddingClasses][kWideArity];
    int32_t child[kWideArity];
    int32_t count;
};

// Up to eight spheres of one leaf, tested against one ray at once. An empty
// slot has center 0 and radiusSquared -inf, so that its discriminant is never
// >= 0; its index is -1.
struct alignas(32) SphereBlock {
    float x[kWideArity], y[kWideArity], z[kWideArity];
    float radiusSquared[kWideArity];
    int32_t index[kWideArity];
};

// Where rays are traced one at a time. From `spheres` spheres in the index on
// (below it a packet's boxes are few and large, and the packet walk wins), the
// nearest hits from `nearestFromLevel` on and the shadow rays from the points of
// `shadowsFromLevel` on: by then a packet's rays have scattered. From
// `firstMirrorSpheres` on the nearest hits of the first mirror level too: its
// rays have already scattered where the spheres are small beside the pixels'
// spacing. Tests lower them to take the single-ray path everywhere.
struct SingleRayChoice {
    int spheres = 128;
    int nearestFromLevel = 2;
    int shadowsFromLevel = 1;
    int firstMirrorSpheres = 10000;
    // From this count of indexed spheres on, single rays shrink the boxes'
    // padding to their limit (box_padding.cpp, step 5): the spheres are small
    // beside the padding for kMaxHitDistance.
    int shrinkPaddingSpheres = 10000;
};

struct WideHierarchy {
    std::vector<WideNode> nodes;  // empty: no single-ray tracing; else nodes[0] is the root
    std::vector<SphereBlock> blocks;
};

// Builds the hierarchy over spheres[order[i]] (spheres the padding bound holds
// for: finite, coordinates and sizes within 2^20) into the same storage, by a
// binned surface-area split down to blocks of at most eight, cut into
// eight-wide nodes and blocks where that costs least (the sum of each box's area
// times the work of testing a ray against it). Its depth is at most
// kWideDepthLimit.
// Nothing is built below `spheresForSingleRays` spheres.
void buildWideHierarchy(const std::vector<Sphere>& spheres, const std::vector<int32_t>& order,
                        int spheresForSingleRays, WideHierarchy& hierarchy);

// Deep enough for any count of spheres that memory holds; the walks' stacks are
// sized from it.
constexpr int kWideDepthLimit = 64;
constexpr int kWideStackSize = (kWideArity - 1) * kWideDepthLimit + 1;
