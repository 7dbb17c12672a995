#pragma once

// findNearestHit (render/tracer.h) for a packet of rays: the spheres in index
// order, through the binary index with its outliers, or among a row's primary
// candidates (row_candidates.h); then the planes. Each gives what the literal
// loop gives: see takeIfNearer for why the order of the spheres does not matter.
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

template <int N>
struct NearestHit {
    vfloat<N> distance;
    vfloat<N> object;  // spheres 0 .. count - 1, then planes; -1 for none
};

// The spheres of the index that a packet of primary rays can meet (those whose
// footprints meet the packet's starts), from its row's candidates; null where
// the index is to be walked instead.
struct PrimaryCandidates {
    const LeafSphere* spheres;
    int count;
};

// Spheres in index order with strict comparisons, as the literal loop does.
template <int N>
void nearestSphereInOrder(const SceneView& s, const Vec3Lanes<N>& start,
                          const Vec3Lanes<N>& dir, vmask<N> active, NearestHit<N>& hit) {
    using F = vfloat<N>;
    ORBSHADE_COUNT_IN_ORDER(laneBits(active));
    for (int i = 0; i < s.sphereCount; ++i) {
        ORBSHADE_COUNT_PACKET_SPHERE(laneBits(active), N);
        const SphereRoots<N> r =
            intersectSphereLanes(s.sphereX[i], s.sphereY[i], s.sphereZ[i],
                                 s.sphereRadiusSquared[i], start, dir, active);
        if (!any(r.met)) continue;
        const vmask<N> takeNear =
            r.met & (r.near > F(kMinHitDistance)) & (r.near < hit.distance);
        hit.distance = select(takeNear, r.near, hit.distance);
        hit.object = select(takeNear, F(static_cast<float>(i)), hit.object);
        const vmask<N> takeFar = r.met & (r.far > F(kMinHitDistance)) & (r.far < hit.distance);
        hit.distance = select(takeFar, r.far, hit.distance);
        hit.object = select(takeFar, F(static_cast<float>(i)), hit.object);
    }
}

// One sphere against the nearest hit so far, in any order: its candidate is its
// near root when that is above the minimum distance, else its far root, and the
// nearest hit is the least (distance, index) pair, which is what the literal
// loop's strict comparisons in index order select.
template <int N>
__attribute__((always_inline)) inline void takeIfNearer(const LeafSphere& sphere,
                                                        const Vec3Lanes<N>& start,
                                                        const Vec3Lanes<N>& dir,
                                                        vmask<N> active, NearestHit<N>& hit) {
    using F = vfloat<N>;
    ORBSHADE_COUNT_PACKET_SPHERE(laneBits(active), N);
    const SphereRoots<N> r = intersectSphereLanes(sphere.x, sphere.y, sphere.z,
                                                  sphere.radiusSquared, start, dir, active);
    if (!any(r.met)) return;
    const vmask<N> nearCounts = r.near > F(kMinHitDistance);
    const F candidate = select(nearCounts, r.near, r.far);
    const F index = F(static_cast<float>(sphere.index));
    const vmask<N> take =
        r.met & (nearCounts | (r.far > F(kMinHitDistance))) &
        ((candidate < hit.distance) | ((candidate == hit.distance) & (index < hit.object)));
    hit.distance = select(take, candidate, hit.distance);
    hit.object = select(take, index, hit.object);
}

// The same result as nearestSphereInOrder through the hierarchy, and the
// spheres that it cannot bound one by one.
template <int N>
void nearestSphereIndexed(const SceneView& s, int padding, const Vec3Lanes<N>& start,
                          const Vec3Lanes<N>& dir, vmask<N> active, NearestHit<N>& hit) {
    using F = vfloat<N>;
    for (int k = 0; k < s.outlierCount; ++k)
        takeIfNearer(s.outliers[k], start, dir, active, hit);
    const Vec3Lanes<N> inverse = finiteInverseLanes(dir);
    int stack[kBinaryStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const BvhNode& node = s.nodes[stack[--top]];
        const NodeFaces<N> box{node, node.pad[padding]};
        const vmask<N> met = active & slabsMet(box, start, inverse, hit.distance).met;
        ORBSHADE_COUNT_PACKET_NODE(laneBits(active), laneBits(met), N);
        if (!any(met)) continue;
        if (node.count == 0) {
            ORBSHADE_DCHECK(top + 2 <= kBinaryStackSize);
            // Nearer child first, by the direction of most lanes along the split.
            const F axisDir = node.splitAxis == 0   ? dir.x
                              : node.splitAxis == 1 ? dir.y
                                                    : dir.z;
            const int negative = __builtin_popcount(laneBits(active & (axisDir < F(0.0f))));
            const int positive = __builtin_popcount(laneBits(active)) - negative;
            const int self = static_cast<int>(&node - s.nodes);
            const int lower = self + 1, upper = node.first;
            stack[top++] = negative > positive ? lower : upper;
            stack[top++] = negative > positive ? upper : lower;
            continue;
        }
        for (int k = node.first; k < node.first + node.count; ++k)
            takeIfNearer(s.leafSpheres[k], start, dir, active, hit);
    }
}

template <int N>
__attribute__((always_inline)) inline void nearestPlane(const SceneView& s,
                                                        const Vec3Lanes<N>& start,
                                                        const Vec3Lanes<N>& dir,
                                                        vmask<N> active, NearestHit<N>& hit) {
    using F = vfloat<N>;
    for (int i = 0; i < s.planeCount; ++i) {
        const Vec3Lanes<N> normal{F(s.planeNormalX[i]), F(s.planeNormalY[i]),
                                  F(s.planeNormalZ[i])};
        const F den = dot(normal, dir);
        const vmask<N> lanes = active & (den != F(0.0f));  // not parallel to the plane
        if (!any(lanes)) continue;
        const Vec3Lanes<N> center{F(s.planeCenterX[i]), F(s.planeCenterY[i]),
                                  F(s.planeCenterZ[i])};
        const F t = dot(normal, center - start) / den;
        const vmask<N> take = lanes & (t > F(kMinHitDistance)) & (t < hit.distance);
        hit.distance = select(take, t, hit.distance);
        hit.object = select(take, F(static_cast<float>(s.sphereCount + i)), hit.object);
    }
}

// The nearest sphere through the index where there is one and the directions
// have a padding class (`padding`), else in order; then the planes.
template <int N>
NearestHit<N> findNearestHitLanes(const SceneView& s, int padding, const Vec3Lanes<N>& start,
                                  const Vec3Lanes<N>& dir, vmask<N> active) {
    NearestHit<N> hit{vfloat<N>(kMaxHitDistance), vfloat<N>(-1.0f)};
    if (s.nodeCount > 0 && padding != kSpheresInOrder)
        nearestSphereIndexed(s, padding, start, dir, active, hit);
    else
        nearestSphereInOrder(s, start, dir, active, hit);
    nearestPlane(s, start, dir, active, hit);
    return hit;
}

// findNearestHitLanes for primary rays in a scene with an index: the packet's
// candidates where its row has them, else through the index.
template <int N>
__attribute__((always_inline)) inline NearestHit<N> findPrimaryHitLanes(
    const SceneView& s, const PrimaryCandidates& candidates, const Vec3Lanes<N>& start,
    const Vec3Lanes<N>& dir, vmask<N> active) {
    NearestHit<N> hit{vfloat<N>(kMaxHitDistance), vfloat<N>(-1.0f)};
    if (candidates.spheres != nullptr) {
        for (int k = 0; k < s.outlierCount; ++k)
            takeIfNearer(s.outliers[k], start, dir, active, hit);
        for (int k = 0; k < candidates.count; ++k)
            takeIfNearer(candidates.spheres[k], start, dir, active, hit);
    } else {
        nearestSphereIndexed(s, kPrimaryRays, start, dir, active, hit);
    }
    nearestPlane(s, start, dir, active, hit);
    return hit;
}

}  // namespace
