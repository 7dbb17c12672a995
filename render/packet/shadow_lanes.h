#pragma once

// findShadowingSphere (render/tracer.h) for a packet of shadow rays, as the set
// of lanes whose light some sphere blocks: the spheres in index order, or
// through the binary index with its outliers. Planes cast no shadows.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include "math/dcheck.h"
#include "math/lanes.h"
#include "render/packet/box_padding.h"
#include "render/packet/box_test.h"
#include "render/packet/intersect_sphere_lanes.h"
#include "render/packet/scene_view.h"
#include "render/packet/sphere_hierarchy.h"
#include "render/packet/vec3_lanes.h"
#include "render/packet/walk_counters.h"
#include "render/tracer.h"

namespace {

// The padding that a shadow packet adds to every box: the growth of its
// longest limit for the padding (shadowPaddingLimit). Every lane in `lanes`
// holds a finite distance here (directionClass has accepted its direction).
template <int N>
float shadowGrowthLanes(const SceneView& s, int padding, const Vec3Lanes<N>& point,
                        vfloat<N> distance, vmask<N> lanes) {
    using F = vfloat<N>;
    const vmask<N> beyond = lanes & (distance > F(kMaxHitDistance));
    if (!any(beyond)) return 0.0f;
    const F limit = shadowPaddingLimit(s, point.x, point.y, point.z, distance);
    alignas(32) float limits[N];
    select(beyond, limit, F(kMaxHitDistance)).store(limits);
    float longest = kMaxHitDistance;
    for (int i = 0; i < N; ++i) longest = longest < limits[i] ? limits[i] : longest;
    return shadowPaddingGrowth(s, padding, longest);
}

// Lanes (within the roots' lanes) whose light is blocked by a sphere: a root
// strictly between the minimum distance and the light.
template <int N>
vmask<N> blocks(const SphereRoots<N>& r, vfloat<N> distance) {
    using F = vfloat<N>;
    const F lo(kMinHitDistance);
    return r.met &
           (((r.near > lo) & (r.near < distance)) | ((r.far > lo) & (r.far < distance)));
}

// Lanes (within `open`) whose light the sphere blocks.
template <int N>
__attribute__((always_inline)) inline vmask<N> blockedBy(const LeafSphere& sphere,
                                                         const Vec3Lanes<N>& point,
                                                         const Vec3Lanes<N>& toLight,
                                                         vfloat<N> distance, vmask<N> open) {
    ORBSHADE_COUNT_PACKET_SPHERE(laneBits(open), N);
    const SphereRoots<N> r = intersectSphereLanes(sphere.x, sphere.y, sphere.z,
                                                  sphere.radiusSquared, point, toLight, open);
    return any(r.met) ? blocks(r, distance) : noLanes<N>();
}

template <int N>
vmask<N> shadowedInOrder(const SceneView& s, const Vec3Lanes<N>& point,
                         const Vec3Lanes<N>& toLight, vfloat<N> distance, vmask<N> lanes) {
    vmask<N> blocked = noLanes<N>();
    ORBSHADE_COUNT_IN_ORDER(laneBits(lanes));
    for (int i = 0; i < s.sphereCount; ++i) {
        const vmask<N> open = andNot(lanes, blocked);
        if (!any(open)) break;
        ORBSHADE_COUNT_PACKET_SPHERE(laneBits(open), N);
        const SphereRoots<N> r =
            intersectSphereLanes(s.sphereX[i], s.sphereY[i], s.sphereZ[i],
                                 s.sphereRadiusSquared[i], point, toLight, open);
        if (any(r.met)) blocked = blocked | blocks(r, distance);
    }
    return blocked;
}

template <int N>
vmask<N> shadowedIndexed(const SceneView& s, int padding, const Vec3Lanes<N>& point,
                         const Vec3Lanes<N>& toLight, vfloat<N> distance, vmask<N> lanes) {
    vmask<N> blocked = noLanes<N>();
    for (int k = 0; k < s.outlierCount; ++k)
        blocked = blocked |
                  blockedBy(s.outliers[k], point, toLight, distance, andNot(lanes, blocked));
    const Vec3Lanes<N> inverse = finiteInverseLanes(toLight);
    const float growth = shadowGrowthLanes(s, padding, point, distance, lanes);
    int stack[kBinaryStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const vmask<N> open = andNot(lanes, blocked);
        if (!any(open)) break;
        const BvhNode& node = s.nodes[stack[--top]];
        const NodeFaces<N> box{node, node.pad[padding] + growth};
        const vmask<N> met = open & slabsMet(box, point, inverse, distance).met;
        ORBSHADE_COUNT_PACKET_NODE(laneBits(open), laneBits(met), N);
        if (!any(met)) continue;
        if (node.count == 0) {
            ORBSHADE_DCHECK(top + 2 <= kBinaryStackSize);
            stack[top++] = node.first;
            stack[top++] = static_cast<int>(&node - s.nodes) + 1;
            continue;
        }
        for (int k = node.first; k < node.first + node.count; ++k)
            blocked = blocked | blockedBy(s.leafSpheres[k], point, toLight, distance,
                                          andNot(lanes, blocked));
    }
    return blocked;
}

// The lanes (within `lanes`) for which findShadowingSphere finds a sphere:
// through the index where there is one and the directions have a padding
// class, else in order.
template <int N>
vmask<N> findShadowingSphereLanes(const SceneView& s, const Vec3Lanes<N>& point,
                                  const Vec3Lanes<N>& toLight, vfloat<N> distance,
                                  vmask<N> lanes) {
    if (s.nodeCount > 0) {
        const int padding = directionClassLanes(toLight, lanes);
        if (padding != kSpheresInOrder)
            return shadowedIndexed(s, padding, point, toLight, distance, lanes);
    }
    return shadowedInOrder(s, point, toLight, distance, lanes);
}

}  // namespace
