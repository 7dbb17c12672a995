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

// How many single-ray walks of a packet's lanes go on side by side
// (nearestSpheresOfLanes). On SSE2 a ray's eight lanes take two registers
// each, two walks crowd its sixteen registers, and one at a time is faster.
#if defined(__AVX2__)
constexpr int kWalksSideBySide = 2;
#else
constexpr int kWalksSideBySide = 1;
#endif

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

// The nearest spheres of the rays of `lanes`, into `distance` and `object`
// (the index as a float, -1 for none), kWalksSideBySide walks at a time, a step
// of each in turn: one walk is a chain of dependent loads and tests, each step
// waiting on the one before, and the other walk's step fills that wait. Each
// walk takes its own steps in its own order, so its answer is the one it gives
// alone.
template <int N, bool kShrink>
void nearestSpheresOfLanes(const SceneView& s, const LaneRays<N>& rays, int lanes,
                           float* distance, float* object) {
    constexpr int W = kWideArity;
    constexpr int K = kWalksSideBySide;
    NearestWalk<W> walks[K];
    NearestWalkStacks stacks[K];
    // Begins the walk of the next lane that needs one in walks[k]: its lane,
    // or -1 when none is left.
    const auto begin = [&](int k) {
        for (; lanes != 0; lanes &= lanes - 1) {
            const int i = __builtin_ctz(static_cast<unsigned>(lanes));
            walks[k] = beginNearestWalk<W, kShrink>(s, rays[i], kMaxHitDistance, -1);
            if (walks[k].walking) {
                lanes &= lanes - 1;
                return i;
            }
            distance[i] = walks[k].distance;
            object[i] = static_cast<float>(walks[k].index);
        }
        return -1;
    };
    const auto end = [&](int k, int i) {
        distance[i] = walks[k].distance;
        object[i] = static_cast<float>(walks[k].index);
    };
    int lane[K];
    bool all = true;
    for (int k = 0; k < K; ++k) all = (lane[k] = begin(k)) >= 0 && all;
    while (all) {
        bool goesOn[K];
        for (int k = 0; k < K; ++k)
            goesOn[k] = nearestWalkStep<W, kShrink>(s, walks[k], stacks[k]);
        for (int k = 0; k < K; ++k)
            if (!goesOn[k]) end(k, lane[k]), all = (lane[k] = begin(k)) >= 0 && all;
    }
    for (int k = 0; k < K; ++k) {
        if (lane[k] < 0) continue;
        finishNearestWalk<W, kShrink>(s, walks[k], stacks[k]);
        end(k, lane[k]);
    }
}

// findNearestHitLanes, each active lane's spheres found alone.
template <int N>
NearestHit<N> findNearestHitEachLane(const SceneView& s, const Vec3Lanes<N>& start,
                                     const Vec3Lanes<N>& dir, vmask<N> active) {
    const LaneRays<N> rays(start, dir);
    alignas(32) float distance[N], object[N];
    for (int i = 0; i < N; ++i) distance[i] = kMaxHitDistance, object[i] = -1.0f;
    if constexpr (kWalksSideBySide == 1) {
        for (int lanes = laneBits(active); lanes != 0; lanes &= lanes - 1) {
            const int i = __builtin_ctz(static_cast<unsigned>(lanes));
            int index = -1;
            nearestSphereSingle<kWideArity>(s, rays[i], distance[i], index);
            object[i] = static_cast<float>(index);
        }
    } else if (s.shrinkPadding)
        nearestSpheresOfLanes<N, true>(s, rays, laneBits(active), distance, object);
    else
        nearestSpheresOfLanes<N, false>(s, rays, laneBits(active), distance, object);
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

// The lanes of `lanes` whose shadow ray some sphere blocks (a bit a lane),
// kWalksSideBySide walks at a time, as nearestSpheresOfLanes does it.
template <int N, bool kShrink>
int shadowedLanes(const SceneView& s, const LaneRays<N>& rays, const float* distances,
                  int lanes) {
    constexpr int W = kWideArity;
    constexpr int K = kWalksSideBySide;
    ShadowWalk<W> walks[K];
    ShadowWalkStack stacks[K];
    int blocked = 0;
    const auto begin = [&](int k) {
        for (; lanes != 0; lanes &= lanes - 1) {
            const int i = __builtin_ctz(static_cast<unsigned>(lanes));
            walks[k] = beginShadowWalk<W, kShrink>(s, rays[i], distances[i]);
            if (walks[k].walking) {
                lanes &= lanes - 1;
                return i;
            }
            if (walks[k].blocked) blocked |= 1 << i;
        }
        return -1;
    };
    const auto end = [&](int k, int i) {
        if (walks[k].blocked) blocked |= 1 << i;
    };
    int lane[K];
    bool all = true;
    for (int k = 0; k < K; ++k) all = (lane[k] = begin(k)) >= 0 && all;
    while (all) {
        bool goesOn[K];
        for (int k = 0; k < K; ++k)
            goesOn[k] = shadowWalkStep<W, kShrink>(s, walks[k], stacks[k]);
        for (int k = 0; k < K; ++k)
            if (!goesOn[k]) end(k, lane[k]), all = (lane[k] = begin(k)) >= 0 && all;
    }
    for (int k = 0; k < K; ++k) {
        if (lane[k] < 0) continue;
        finishShadowWalk<W, kShrink>(s, walks[k], stacks[k]);
        end(k, lane[k]);
    }
    return blocked;
}

// findShadowingSphereLanes, each lane's shadow ray tested alone; kInlineWalk:
// with the walks inlined.
template <int N, bool kInlineWalk>
vmask<N> findShadowingSphereEachLane(const SceneView& s, const Vec3Lanes<N>& point,
                                     const Vec3Lanes<N>& toLight, vfloat<N> distance,
                                     vmask<N> lanes) {
    const LaneRays<N> rays(point, toLight);
    alignas(32) float distances[N];
    distance.store(distances);
    int blocked = 0;
    if (kInlineWalk && kWalksSideBySide > 1) {
        blocked = s.shrinkPadding
                      ? shadowedLanes<N, true>(s, rays, distances, laneBits(lanes))
                      : shadowedLanes<N, false>(s, rays, distances, laneBits(lanes));
    } else {
        for (int open = laneBits(lanes); open != 0; open &= open - 1) {
            const int i = __builtin_ctz(static_cast<unsigned>(open));
            if (kInlineWalk ? findShadowingSphereSingle<kWideArity>(s, rays[i], distances[i])
                            : findShadowingSphereOutOfLine(s, rays[i], distances[i]))
                blocked |= 1 << i;
        }
    }
    return laneMask<N>(blocked);
}

}  // namespace
