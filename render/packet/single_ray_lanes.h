#pragma once

// The nearest hit and the shadow test of a packet whose rays have scattered:
// each lane's ray alone through the eight-wide index (single_ray_tracer.h),
// the answers gathered back into lanes.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include "math/lanes.h"
#include "render/packet/nearest_hit_lanes.h"
#include "render/packet/scene_view.h"
#include "render/packet/single_ray_tracer.h"
#include "render/packet/vec3_lanes.h"
#include "render/packet/wide_hierarchy.h"
#include "render/tracer.h"

namespace {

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
NearestHit<N> findNearestHitEachLane(const SceneView& s, const Vec3Lanes<N>& start,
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

// findShadowingSphereSingle kept out of line: for the row kernel of scenes
// without primary candidates, which reaches the single-ray walks only where
// every level is sent to them (as tests do). Inlined there, the walk crowds
// that kernel's hot loop, which then takes a few percent more instructions.
__attribute__((noinline)) bool findShadowingSphereOutOfLine(const SceneView& s,
                                                            const SingleRay& ray,
                                                            float distance) {
    return findShadowingSphereSingle<kWideArity>(s, ray, distance);
}

// findShadowingSphereLanes, each lane's shadow ray tested alone; kInlineWalk:
// with the walk inlined.
template <int N, bool kInlineWalk>
vmask<N> findShadowingSphereEachLane(const SceneView& s, const Vec3Lanes<N>& point,
                                     const Vec3Lanes<N>& toLight, vfloat<N> distance,
                                     vmask<N> lanes) {
    const LaneRays<N> rays(point, toLight);
    alignas(32) float distances[N];
    distance.store(distances);
    int blocked = 0;
    for (int open = laneBits(lanes); open != 0; open &= open - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(open));
        const bool shadowed =
            kInlineWalk ? findShadowingSphereSingle<kWideArity>(s, rays[i], distances[i])
                        : findShadowingSphereOutOfLine(s, rays[i], distances[i]);
        if (shadowed) blocked |= 1 << i;
    }
    return laneMask<N>(blocked);
}

}  // namespace
