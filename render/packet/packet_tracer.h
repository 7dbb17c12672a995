#pragma once

// The packet form of traceRay and of the literal row loop, written once for N
// lanes (4 on SSE2, 8 on AVX2). Every lane performs exactly the IEEE operations
// of the literal per-ray code (render/tracer.cpp, render/literal_row.cpp) in the
// same order; branches become masks, and a lane that has finished is never
// written again. Each step carries the name of the literal step that it equals,
// with the suffix Lanes: traceRayLanes, findNearestHitLanes, intersectSphereLanes,
// isShadowedLanes.
//
// Internal linkage on purpose, as in math/lanes.h: this is compiled once per
// instruction set.

#include <cstdint>

#include "math/exact_math_lanes.h"
#include "math/exp_bounds_lanes.h"
#include "math/lanes.h"
#include "render/literal_row.h"
#include "render/packet/box_padding.h"
#include "render/packet/scene_view.h"
#include "render/packet/single_ray_tracer.h"
#include "render/packet/srgb_byte_table.h"
#include "render/tracer.h"

namespace {

template <int N>
struct Vec3Lanes {
    vfloat<N> x, y, z;
};

template <int N>
Vec3Lanes<N> operator-(const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <int N>
Vec3Lanes<N> operator+(const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <int N>
Vec3Lanes<N> operator*(const Vec3Lanes<N>& a, vfloat<N> s) {
    return {a.x * s, a.y * s, a.z * s};
}
template <int N>
Vec3Lanes<N> operator-(const Vec3Lanes<N>& a) {
    return {-a.x, -a.y, -a.z};
}
template <int N>
vfloat<N> dot(const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <int N>
Vec3Lanes<N> select(vmask<N> m, const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return {select(m, a.x, b.x), select(m, a.y, b.y), select(m, a.z, b.z)};
}
template <int N>
Vec3Lanes<N> normalize(const Vec3Lanes<N>& a) {
    const vfloat<N> r = vfloat<N>(1.0f) / sqrt(dot(a, a));
    return a * r;
}
template <int N>
Vec3Lanes<N> mirror(const Vec3Lanes<N>& d, const Vec3Lanes<N>& n) {
    return d - n * (vfloat<N>(2.0f) * dot(n, d));
}

template <int N>
struct ColorLanes {
    vfloat<N> red, green, blue;
};

// ---- The sphere index's padding for a packet of rays (box_padding.h) ----

// No padding class fits: the spheres are tested one by one, in index order.
constexpr int kSpheresInOrder = -1;

// The padding class of directions whose squared length is within 2^-20 or
// 2^-16 of 1 on every lane in `lanes`, else kSpheresInOrder (also for every
// lane whose direction is not finite).
template <int N>
int directionClass(const Vec3Lanes<N>& d, vmask<N> lanes) {
    using F = vfloat<N>;
    const F e = dot(d, d) - F(1.0f);
    const vmask<N> loose = (e <= F(kUnitDirectionError)) & (e >= F(-kUnitDirectionError));
    if (any(andNot(lanes, loose))) return kSpheresInOrder;
    const vmask<N> tight =
        (e <= F(kNearUnitDirectionError)) & (e >= F(-kNearUnitDirectionError));
    return any(andNot(lanes, tight)) ? kUnitRays : kNearUnitRays;
}

// The padding that a shadow packet adds to every box: the class's growth times
// the packet's longest limit beyond kMaxHitDistance. A lane's limit is its
// light's distance, or the reach of the index from its start where that is less
// (box_padding.h), so that a light far away costs no more than the scene's size.
// Every lane in `lanes` holds a finite distance here (directionClass has
// accepted its direction).
template <int N>
float shadowPaddingGrowth(const SceneView& s, int padding, const Vec3Lanes<N>& point,
                          vfloat<N> distance, vmask<N> lanes) {
    using F = vfloat<N>;
    const vmask<N> beyond = lanes & (distance > F(kMaxHitDistance));
    if (!any(beyond)) return 0.0f;
    // The farthest corner of the root box from each start.
    const BvhNode& root = s.nodes[0];
    const Vec3Lanes<N> corner{maxOfNumbers(point.x - F(root.minX), F(root.maxX) - point.x),
                              maxOfNumbers(point.y - F(root.minY), F(root.maxY) - point.y),
                              maxOfNumbers(point.z - F(root.minZ), F(root.maxZ) - point.z)};
    const F reach =
        F(kShadowReachScale) * sqrt(dot(corner, corner)) + F(2.0f * s.largestRadius);
    const F limit = select(reach < distance, reach, distance);
    alignas(32) float limits[N];
    select(beyond, limit, F(kMaxHitDistance)).store(limits);
    float longest = kMaxHitDistance;
    for (int i = 0; i < N; ++i) longest = longest < limits[i] ? limits[i] : longest;
    return s.padGrowth[padding] * (longest - kMaxHitDistance);
}

// 1 / d per axis, kept finite so that the box test never forms 0 * inf.
template <int N>
Vec3Lanes<N> boxTestInverse(const Vec3Lanes<N>& d) {
    const auto clamp = [](vfloat<N> v) {
        const vfloat<N> big(1e30f);
        return select(v > big, big, select(v < -big, -big, v));
    };
    return {clamp(vfloat<N>(1.0f) / d.x), clamp(vfloat<N>(1.0f) / d.y),
            clamp(vfloat<N>(1.0f) / d.z)};
}

// Lanes whose ray meets the node's box, widened by `pad`, at some t in
// [0.1 - pad, limit + pad]. Culling only: a lane's answer counts only where the
// lane is active. There faces, starts and inverses are finite and the inverse is
// not 0, so no slab parameter is NaN (one may overflow to an infinity of the
// right sign), and min and max are safe.
template <int N>
__attribute__((always_inline)) inline vmask<N> meetsBox(const BvhNode& node, float pad,
                                                        const Vec3Lanes<N>& start,
                                                        const Vec3Lanes<N>& inverse,
                                                        vfloat<N> limit) {
    using F = vfloat<N>;
    const F ax = (F(node.minX - pad) - start.x) * inverse.x;
    const F bx = (F(node.maxX + pad) - start.x) * inverse.x;
    const F ay = (F(node.minY - pad) - start.y) * inverse.y;
    const F by = (F(node.maxY + pad) - start.y) * inverse.y;
    const F az = (F(node.minZ - pad) - start.z) * inverse.z;
    const F bz = (F(node.maxZ + pad) - start.z) * inverse.z;
    const F enter = maxOfNumbers(maxOfNumbers(minOfNumbers(ax, bx), minOfNumbers(ay, by)),
                                 minOfNumbers(az, bz));
    const F exit = minOfNumbers(minOfNumbers(maxOfNumbers(ax, bx), maxOfNumbers(ay, by)),
                                maxOfNumbers(az, bz));
    return (enter <= exit) & (exit >= F(kMinHitDistance - pad)) & (enter <= limit + F(pad));
}

// ---- intersectSphere ----

template <int N>
struct SphereRoots {
    vmask<N> met;  // discriminant >= 0, within `lanes`
    vfloat<N> near, far;
};

template <int N>
__attribute__((always_inline)) inline SphereRoots<N> intersectSphereLanes(
    float cx, float cy, float cz, float radiusSquared, const Vec3Lanes<N>& start,
    const Vec3Lanes<N>& dir, vmask<N> lanes) {
    using F = vfloat<N>;
    const Vec3Lanes<N> oc{F(cx) - start.x, F(cy) - start.y, F(cz) - start.z};
    const F b = dot(oc, dir);
    const F disc = b * b - dot(oc, oc) + F(radiusSquared);
    SphereRoots<N> r;
    r.met = lanes & (disc >= F(0.0f));
    if (!any(r.met)) return r;
    const F root = sqrt(disc);
    r.near = b - root;
    r.far = b + root;
    return r;
}

// ---- findNearestHit ----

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
    for (int i = 0; i < s.sphereCount; ++i) {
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
    const Vec3Lanes<N> inverse = boxTestInverse(dir);
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const BvhNode& node = s.nodes[stack[--top]];
        const float pad = node.pad[padding];
        if (!any(active & meetsBox(node, pad, start, inverse, hit.distance))) continue;
        if (node.count == 0) {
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

// ---- isShadowed ----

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
    const SphereRoots<N> r = intersectSphereLanes(sphere.x, sphere.y, sphere.z,
                                                  sphere.radiusSquared, point, toLight, open);
    return any(r.met) ? blocks(r, distance) : noLanes<N>();
}

template <int N>
vmask<N> shadowedInOrder(const SceneView& s, const Vec3Lanes<N>& point,
                         const Vec3Lanes<N>& toLight, vfloat<N> distance, vmask<N> lanes) {
    vmask<N> blocked = noLanes<N>();
    for (int i = 0; i < s.sphereCount; ++i) {
        const vmask<N> open = andNot(lanes, blocked);
        if (!any(open)) break;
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
    const Vec3Lanes<N> inverse = boxTestInverse(toLight);
    const float growth = shadowPaddingGrowth(s, padding, point, distance, lanes);
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const vmask<N> open = andNot(lanes, blocked);
        if (!any(open)) break;
        const BvhNode& node = s.nodes[stack[--top]];
        const float pad = node.pad[padding] + growth;
        if (!any(open & meetsBox(node, pad, point, inverse, distance))) continue;
        if (node.count == 0) {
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

// Lanes (within `lanes`) whose light a sphere blocks: through the index where
// there is one and the directions have a padding class, else in order. Planes
// cast no shadows.
template <int N>
vmask<N> isShadowedLanes(const SceneView& s, const Vec3Lanes<N>& point,
                         const Vec3Lanes<N>& toLight, vfloat<N> distance, vmask<N> lanes) {
    if (s.nodeCount > 0) {
        const int padding = directionClass(toLight, lanes);
        if (padding != kSpheresInOrder)
            return shadowedIndexed(s, padding, point, toLight, distance, lanes);
    }
    return shadowedInOrder(s, point, toLight, distance, lanes);
}

// ---- Scattered rays, one at a time ----

template <int N>
struct LaneRays {
    alignas(32) float startX[N], startY[N], startZ[N], dirX[N], dirY[N], dirZ[N];
    LaneRays(const Vec3Lanes<N>& start, const Vec3Lanes<N>& dir) {
        start.x.store(startX);
        start.y.store(startY);
        start.z.store(startZ);
        dir.x.store(dirX);
        dir.y.store(dirY);
        dir.z.store(dirZ);
    }
    SingleRay operator[](int i) const {
        return {startX[i], startY[i], startZ[i], dirX[i], dirY[i], dirZ[i]};
    }
};

// findNearestHitLanes, each active lane's spheres found alone.
template <int N>
NearestHit<N> findNearestHitSingle(const SceneView& s, const Vec3Lanes<N>& start,
                                   const Vec3Lanes<N>& dir, vmask<N> active) {
    const LaneRays<N> rays(start, dir);
    alignas(32) float distance[N], object[N];
    for (int i = 0; i < N; ++i) distance[i] = kMaxHitDistance, object[i] = -1.0f;
    for (int lanes = laneBits(active); lanes != 0; lanes &= lanes - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(lanes));
        int index = -1;
        nearestSphereSingle<kWideArity>(s, rays[i], distance[i], index);
        object[i] = static_cast<float>(index);
    }
    NearestHit<N> hit{vfloat<N>::load(distance), vfloat<N>::load(object)};
    nearestPlane(s, start, dir, active, hit);
    return hit;
}

// isShadowedLanes, each lane's shadow ray tested alone.
template <int N>
vmask<N> isShadowedSingleLanes(const SceneView& s, const Vec3Lanes<N>& point,
                               const Vec3Lanes<N>& toLight, vfloat<N> distance,
                               vmask<N> lanes) {
    const LaneRays<N> rays(point, toLight);
    alignas(32) float distances[N];
    distance.store(distances);
    int blocked = 0;
    for (int open = laneBits(lanes); open != 0; open &= open - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(open));
        if (isShadowedSingle<kWideArity>(s, rays[i], distances[i])) blocked |= 1 << i;
    }
    return laneMask<N>(blocked);
}

// The nearest hit of level `level`: alone where the rays have scattered, else
// as a packet; with kCandidates, level 0 among the packet's candidates.
template <int N, bool kCandidates>
NearestHit<N> findNearestHitAtLevel(const SceneView& s, int level,
                                    const PrimaryCandidates& candidates,
                                    const Vec3Lanes<N>& start, const Vec3Lanes<N>& dir,
                                    vmask<N> active) {
    if (level >= s.singleNearestFromLevel) return findNearestHitSingle(s, start, dir, active);
    if (kCandidates && level == 0)
        return findPrimaryHitLanes(s, candidates, start, dir, active);
    const int padding = s.nodeCount == 0 ? kSpheresInOrder
                        : level == 0     ? kPrimaryRays
                                         : directionClass(dir, active);
    return findNearestHitLanes(s, padding, start, dir, active);
}

template <int N>
vmask<N> isShadowedAtLevel(const SceneView& s, int level, const Vec3Lanes<N>& point,
                           const Vec3Lanes<N>& toLight, vfloat<N> distance, vmask<N> lanes) {
    if (level >= s.singleShadowsFromLevel)
        return isShadowedSingleLanes(s, point, toLight, distance, lanes);
    return isShadowedLanes(s, point, toLight, distance, lanes);
}

// ---- The hit object's surface and material ----

// The object of every lane, as indices into the object tables. Invariant: every
// lane's index is a valid object, so that a table read on any lane stays in
// bounds; lanes outside `active` (rays that missed, or finished on an earlier
// level) take the first active lane's object. `shared`: all lanes read one
// object (one material, the usual case), and a single load serves them.
template <int N>
struct HitObjects {
    int index[N];
    bool shared;
    int sphereLanes;  // bit i: lane i's object is a sphere
};

// `active`: the lanes that hit an object, at least one.
template <int N>
HitObjects<N> gatherHitObjects(const SceneView& s, vfloat<N> object, vmask<N> active) {
    using F = vfloat<N>;
    HitObjects<N> objects;
    alignas(32) float objectIndex[N];
    object.store(objectIndex);
    const int first = __builtin_ctz(static_cast<unsigned>(laneBits(active)));
    const float firstObject = objectIndex[first];
    const F objectOrFirst = select(active, object, F(firstObject));
    objects.shared = all(objectOrFirst == F(firstObject));
    objects.sphereLanes = laneBits(objectOrFirst < F(static_cast<float>(s.sphereCount)));
    if (objects.shared) {
        for (int i = 0; i < N; ++i) objects.index[i] = static_cast<int>(firstObject);
    } else {
        objectOrFirst.store(objectIndex);
        for (int i = 0; i < N; ++i) objects.index[i] = static_cast<int>(objectIndex[i]);
    }
    return objects;
}

// table[index - offset] on every lane.
template <int N>
vfloat<N> fetch(const float* table, const HitObjects<N>& objects, int offset = 0) {
    if (objects.shared) return vfloat<N>(table[objects.index[0] - offset]);
    alignas(32) float values[N];
    for (int i = 0; i < N; ++i) values[i] = table[objects.index[i] - offset];
    return vfloat<N>::load(values);
}

// The surface normal at each lane's hit point, before normalisation: from the
// sphere's center, or the plane's normal turned against the ray, as a plane is
// lit on the side it is seen from. Each kind's lanes read objects of that kind
// only, the others standing in for them with the first sphere or plane.
template <int N>
Vec3Lanes<N> surfaceNormalLanes(const SceneView& s, const HitObjects<N>& objects,
                                const Vec3Lanes<N>& point, const Vec3Lanes<N>& dir) {
    using F = vfloat<N>;
    constexpr int kAllLanes = (1 << N) - 1;
    Vec3Lanes<N> normal;
    if (objects.sphereLanes != 0) {
        HitObjects<N> spheres = objects;
        for (int i = 0; i < N; ++i)
            if (!(objects.sphereLanes >> i & 1)) spheres.index[i] = 0;
        const Vec3Lanes<N> center{fetch(s.sphereX, spheres), fetch(s.sphereY, spheres),
                                  fetch(s.sphereZ, spheres)};
        normal = point - center;
    }
    if (objects.sphereLanes != kAllLanes) {
        HitObjects<N> planes = objects;
        for (int i = 0; i < N; ++i)
            if (objects.sphereLanes >> i & 1) planes.index[i] = s.sphereCount;
        const Vec3Lanes<N> stored{fetch(s.planeNormalX, planes, s.sphereCount),
                                  fetch(s.planeNormalY, planes, s.sphereCount),
                                  fetch(s.planeNormalZ, planes, s.sphereCount)};
        const Vec3Lanes<N> planeNormal = select(dot(stored, dir) < F(0.0f), stored, -stored);
        normal = objects.sphereLanes == 0
                     ? planeNormal
                     : select(laneMask<N>(objects.sphereLanes), normal, planeNormal);
    }
    return normal;
}

// ---- traceRay ----

// traceRay for N primary rays at once; with kCandidates they can meet the
// spheres of the index only among `candidates`. The directions of later levels
// are classed for the index's padding as they are formed.
template <int N, bool kCandidates>
ColorLanes<N> traceRayLanes(const SceneView& s, Vec3Lanes<N> start, Vec3Lanes<N> dir,
                            const PrimaryCandidates& candidates) {
    using F = vfloat<N>;
    ColorLanes<N> result{F(0.0f), F(0.0f), F(0.0f)};
    F weight(1.0f);
    vmask<N> active = allLanes<N>();
    for (int level = 0; level < kMaxTraceLevels; ++level) {
        // Nearest hit
        const NearestHit<N> hit =
            findNearestHitAtLevel<N, kCandidates>(s, level, candidates, start, dir, active);
        active = active & (hit.object >= F(0.0f));
        if (!any(active)) break;

        const Vec3Lanes<N> point = start + dir * hit.distance;

        // Surface normal and material
        const HitObjects<N> objects = gatherHitObjects(s, hit.object, active);
        Vec3Lanes<N> normal = surfaceNormalLanes(s, objects, point, dir);
        active = active & (dot(normal, normal) != F(0.0f));
        if (!any(active)) break;
        normal = normalize(normal);

        const ColorLanes<N> diffuse{fetch(s.diffuseRed, objects),
                                    fetch(s.diffuseGreen, objects),
                                    fetch(s.diffuseBlue, objects)};
        const ColorLanes<N> specular{fetch(s.specularRed, objects),
                                     fetch(s.specularGreen, objects),
                                     fetch(s.specularBlue, objects)};
        const F power = fetch(s.power, objects);
        // One integer power on every lane (one material, or several of one power)
        // takes square and multiply at once; others sort their lanes by power.
        const F squaringPower = fetch(s.squaringPower, objects);
        const float sharedSquaringPower =
            all(squaringPower == F(squaringPower.first())) ? squaringPower.first() : 0.0f;
        const F reflection = fetch(s.reflection, objects);
        const F normalDotDir = dot(normal, dir);

        // Lights
        for (int j = 0; j < s.lightCount; ++j) {
            const Vec3Lanes<N> position{F(s.lightX[j]), F(s.lightY[j]), F(s.lightZ[j])};
            const Vec3Lanes<N> v = position - point;
            vmask<N> lanes = andNot(active, dot(normal, v) <= F(0.0f));  // behind the surface
            if (!any(lanes)) continue;
            const F vv = dot(v, v);
            lanes = lanes & (vv != F(0.0f));
            if (!any(lanes)) continue;
            const F distance = sqrt(vv);
            const Vec3Lanes<N> toLight = v * (F(1.0f) / distance);
            const vmask<N> lit =
                andNot(lanes, isShadowedAtLevel(s, level, point, toLight, distance, lanes));
            if (!any(lit)) continue;
            const ColorLanes<N> intensity{F(s.lightRed[j]), F(s.lightGreen[j]),
                                          F(s.lightBlue[j])};

            // Lambert
            const F lambert = dot(normal, toLight);
            const F lambertWeight = lambert * weight;
            result.red = select(lit, result.red + intensity.red * lambertWeight * diffuse.red,
                                result.red);
            result.green =
                select(lit, result.green + intensity.green * lambertWeight * diffuse.green,
                       result.green);
            result.blue = select(
                lit, result.blue + intensity.blue * lambertWeight * diffuse.blue, result.blue);

            // Blinn-Phong
            const Vec3Lanes<N> half = toLight - dir;
            const F hh = dot(half, half);
            const vmask<N> shiny = andNot(lit, hh == F(0.0f));
            if (!any(shiny)) continue;
            const F cosine = lambert - normalDotDir;
            const F clamped = select(cosine < F(0.0f), F(0.0f), cosine);  // as std::max(c, 0)
            const F blinn = clamped * (F(1.0f) / sqrt(hh));
            const F specularWeight =
                (sharedSquaringPower != 0.0f
                     ? powLanesIntegerExponent(blinn, sharedSquaringPower, shiny)
                     : powLanes(blinn, power, shiny)) *
                weight;
            result.red = select(
                shiny, result.red + specular.red * specularWeight * intensity.red, result.red);
            result.green =
                select(shiny, result.green + specular.green * specularWeight * intensity.green,
                       result.green);
            result.blue =
                select(shiny, result.blue + specular.blue * specularWeight * intensity.blue,
                       result.blue);
        }

        // Mirror the ray
        weight = weight * reflection;
        start = point;
        dir = mirror(dir, normal);
        active = andNot(active, weight <= F(0.0f));
        if (!any(active)) break;
    }
    return result;
}

// ---- renderRowLiteral ----

template <int N>
vfloat<N> exposed(vfloat<N> sum, vfloat<N> radiance) {
    using F = vfloat<N>;
    // A channel of exactly 0 adds exactly 0 (sums are never -0).
    if (all(radiance == F(0.0f))) return sum;
    return sum + (F(1.0f) - expLanes(-radiance)) * F(0.25f);
}

// The bytes of the lanes in `lanes` from the exact exposure sums.
template <int N>
void exactBytes(const vfloat<N> (&radiance)[4], const SrgbByteTable& table, int lanes,
                uint32_t* bytes) {
    vfloat<N> sum(0.0f);
    for (const vfloat<N>& r : radiance) sum = exposed(sum, r);
    alignas(32) float sums[N];
    sum.store(sums);
    for (; lanes != 0; lanes &= lanes - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(lanes));
        bytes[i] = sumByte(sums[i], table);
    }
}

// One channel's bytes for the first `count` lanes from its four samples'
// radiance, in sample order. The exposure sum is first bracketed: each sample
// adds (1 - e) * 0.25 with e the correctly rounded exp(-radiance), and rounded
// + - * are monotone, so the sums formed in the same order from the bounds on e
// (math/exp_bounds_lanes.h) hold the exact sum between them; the byte is
// monotone in the sum, so where both ends give one byte it is the pixel's. The
// other lanes, and those with a radiance that is negative or NaN, take the
// exact sums.
template <int N>
void channelBytes(const vfloat<N> (&radiance)[4], const SrgbByteTable& table, int count,
                  uint32_t* bytes) {
    using F = vfloat<N>;
    vmask<N> bounded = allLanes<N>();
    for (const F& r : radiance) bounded = bounded & (r >= F(0.0f));  // not for NaN
    F lo(0.0f), hi(0.0f);
    for (const F& r : radiance) {
        const ExpBounds<N> e = expBoundsLanes(select(bounded, -r, F(0.0f)));
        lo = lo + (F(1.0f) - e.hi) * F(0.25f);
        hi = hi + (F(1.0f) - e.lo) * F(0.25f);
    }
    alignas(32) float low[N], high[N];
    lo.store(low);
    hi.store(high);
    int exact = ~laneBits(bounded) & ((1 << count) - 1);
#if defined(__AVX2__)
    if constexpr (N == 8) {
        exact |= ~sameByteLanes(lo, hi, table, bytes) & ((1 << count) - 1);
        if (exact != 0) exactBytes(radiance, table, exact, bytes);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        if (!sameByte(low[i], high[i], table, bytes[i])) exact |= 1 << i;
    if (exact != 0) exactBytes(radiance, table, exact, bytes);
}

// ---- The spheres of a row's primary rays ----

// The spheres of the index whose footprints meet an image row, by the left
// ends of their footprints, and those of them that meet the current packet.
// A row with more than kRowCandidates of them walks the index instead.
constexpr int kRowCandidates = 1024;
struct RowCandidates {
    struct Entry {
        float left, right;
        LeafSphere sphere;
    };
    int count = 0;  // -1: too many
    Entry row[kRowCandidates];
    int next = 0;  // the first entry not yet taken into the packet's
    int packetCount = 0;
    float packetRight[kRowCandidates];
    LeafSphere packet[kRowCandidates];
};

// The spheres whose footprints meet x in [left, right] and y in [top, bottom].
// A node is passed over where its box, widened by its padding for primary rays
// and by 1 more, misses that span: it holds its spheres' boxes, each sphere's
// footprint lies within its box widened by the padding of a box holding that
// sphere alone, which is at most the node's (the padding grows with the
// largest radius and coordinate and shrinks with the least radius), and the 1
// covers the float rounding of the widened faces (coordinates below 2^21).
inline void collectRowCandidates(const SceneView& s, float left, float right, float top,
                                 float bottom, RowCandidates& c) {
    c.count = 0;
    c.next = 0;
    c.packetCount = 0;
    int stack[64];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const BvhNode& node = s.nodes[stack[--depth]];
        const float reach = node.pad[kPrimaryRays] + 1.0f;
        if (node.minX - reach > right || node.maxX + reach < left ||
            node.minY - reach > bottom || node.maxY + reach < top)
            continue;
        if (node.count == 0) {
            stack[depth++] = node.first;
            stack[depth++] = static_cast<int>(&node - s.nodes) + 1;
            continue;
        }
        for (int k = node.first; k < node.first + node.count; ++k) {
            const PrimaryFootprint& f = s.leafFootprints[k];
            if (f.minX > right || f.maxX < left || f.minY > bottom || f.maxY < top) continue;
            if (c.count == kRowCandidates) {
                c.count = -1;
                return;
            }
            c.row[c.count++] = {f.minX, f.maxX, s.leafSpheres[k]};
        }
    }
    // By left end, by insertion: a row has a few dozen (a library sort would be
    // inline code that the instruction sets' units share).
    for (int k = 1; k < c.count; ++k) {
        const RowCandidates::Entry entry = c.row[k];
        int j = k;
        for (; j > 0 && c.row[j - 1].left > entry.left; --j) c.row[j] = c.row[j - 1];
        c.row[j] = entry;
    }
}

// Moves the packet's spheres on to the next packet, whose starts span x in
// [left, right] (to the right of the last one's): drops those that end before
// it, takes in those that begin within it.
inline void advanceRowCandidates(float left, float right, RowCandidates& c) {
    int kept = 0;
    for (int k = 0; k < c.packetCount; ++k) {
        if (c.packetRight[k] < left) continue;
        c.packetRight[kept] = c.packetRight[k];
        c.packet[kept++] = c.packet[k];
    }
    for (; c.next < c.count && c.row[c.next].left <= right; ++c.next) {
        if (c.row[c.next].right < left) continue;
        c.packetRight[kept] = c.row[c.next].right;
        c.packet[kept++] = c.row[c.next].sphere;
    }
    c.packetCount = kept;
}

// One image row: packets of N neighbouring pixels (N the register width), both
// sample columns of each traced at once in 2N lanes, left columns in the low
// register; each pixel's sums are added in sample order. kCandidates: primary
// rays take the row's candidates (for a scene with an index whose level 0 is
// traced in packets). The two forms are compiled in units of their own
// (packet_rows.cpp, packet_rows_indexed.cpp): in one unit GCC inlines less of
// each.
template <int N, bool kCandidates>
void renderRowPackets(const SceneView& s, uint32_t* row, int y, int width, int firstColumn) {
    using F = vfloat<N>;
    using Wide = vfloat<2 * N>;
    alignas(32) float laneOffsets[N];
    for (int i = 0; i < N; ++i) laneOffsets[i] = static_cast<float>(i);
    const F offsets = F::load(laneOffsets);
    const float rowTop = static_cast<float>(y);
    const float sampleRows[2] = {rowTop, rowTop + kSampleStep};
    const Vec3Lanes<2 * N> primary{Wide(kPrimaryDirection.x), Wide(kPrimaryDirection.y),
                                   Wide(kPrimaryDirection.z)};
    // The least and largest x of a packet's starts: its first lane's, and its
    // last lane's right sample, formed as the lanes form them.
    const auto packetLeft = [&](int x0) { return static_cast<float>(firstColumn + x0); };
    const auto packetRight = [&](int x0) {
        return (packetLeft(x0) + static_cast<float>(N - 1)) + kSampleStep;
    };
    RowCandidates rowCandidates;
    if (kCandidates)
        collectRowCandidates(s, packetLeft(0), packetRight((width - 1) / N * N), sampleRows[0],
                             sampleRows[1], rowCandidates);
    for (int x0 = 0; x0 < width; x0 += N) {
        const F columnLeft = F(packetLeft(x0)) + offsets;
        const Wide columns(columnLeft, columnLeft + F(kSampleStep));
        PrimaryCandidates candidates{nullptr, 0};
        if (kCandidates && rowCandidates.count >= 0) {
            advanceRowCandidates(packetLeft(x0), packetRight(x0), rowCandidates);
            candidates = {rowCandidates.packet, rowCandidates.packetCount};
        }
        F red[4], green[4], blue[4];
        for (int j = 0; j < 2; ++j) {
            const ColorLanes<2 * N> c = traceRayLanes<2 * N, kCandidates>(
                s, {columns, Wide(sampleRows[j]), Wide(kCameraPlaneZ)}, primary, candidates);
            red[2 * j] = c.red.low, red[2 * j + 1] = c.red.high;
            green[2 * j] = c.green.low, green[2 * j + 1] = c.green.high;
            blue[2 * j] = c.blue.low, blue[2 * j + 1] = c.blue.high;
        }
        const int lanes = width - x0 < N ? width - x0 : N;
        uint32_t redBytes[N], greenBytes[N], blueBytes[N];
        channelBytes(red, *s.srgb, lanes, redBytes);
        channelBytes(green, *s.srgb, lanes, greenBytes);
        channelBytes(blue, *s.srgb, lanes, blueBytes);
        for (int i = 0; i < lanes; ++i)
            row[x0 + i] = redBytes[i] << 16 | greenBytes[i] << 8 | blueBytes[i];
    }
}

}  // namespace
