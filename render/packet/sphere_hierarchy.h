#pragma once

#include <cstdint>
#include <vector>

#include "render/packet/box_padding.h"
#include "render/packet/wide_hierarchy.h"
#include "render/scene.h"

// A bounding volume hierarchy over a scene's spheres, which the packet kernels
// walk in place of testing every sphere. Its boxes are widened before each test
// by the rounding error bound of the literal sphere test (box_padding.h), so
// that it finds every sphere that the literal loop finds.

// A node: its box holds its spheres (center +- |size|, rounded outward). A leaf
// (count > 0) holds leafSpheres[first .. first + count); an inner node's
// children are the next node and node `first`.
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

// Where a primary ray, along (0, 0, 1), can meet a sphere: the spans of x and y
// of its start outside which the literal test accepts no root on it.
struct PrimaryFootprint {
    float minX, maxX, minY, maxY;
};

// The walks' stacks of nodes. A walk pops a node and pushes its two children,
// so it holds at most one entry per level below the root, and one more. Splits
// follow the surface-area cost down to depth 32 and halve the spheres below it,
// down to leaves of at most 12, so the depth stays below 32 + 28 for any count
// of spheres an int holds.
constexpr int kBinaryStackSize = 64;

// From this count of spheres within the hierarchy's bounds on, they are found
// through it, and the others beside it.
constexpr int kSpheresForHierarchy = 8;

struct SphereHierarchy {
    std::vector<BvhNode> nodes;  // empty: the spheres are tested one by one
    std::vector<LeafSphere> leafSpheres;
    std::vector<PrimaryFootprint> leafFootprints;  // of each leaf sphere
    // The spheres it cannot bound (a coordinate or size beyond 2^20, or not
    // finite), tested one by one beside it, in index order.
    std::vector<LeafSphere> outliers;
    float largestRadius = 0.0f;    // of the spheres within it
    WideHierarchy wide;            // over the same spheres, for single rays
    int spheresForSingleRays = 0;  // as built
    std::vector<int32_t> buildOrder;
    std::vector<Sphere> indexedSpheres;  // the spheres it was built (or not) for
};

// Builds the hierarchy over the spheres into the same storage; keeps it as it
// is while the spheres are the same, byte for byte, as those it was built for.
// The wide index for single rays comes with it from `spheresForSingleRays`
// indexed spheres on.
void buildSphereHierarchy(const std::vector<Sphere>& spheres, SphereHierarchy& hierarchy,
                          int spheresForSingleRays);
