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
// (walkLanesSideBySide). On SSE2 a ray's eight lanes take two registers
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

// Walks the rays of `lanes`, kWalksSideBySide at a time, a step of each in
// turn: one walk is a chain of dependent loads and tests, each step waiting on
// the one before, and the other walk's step fills that wait. A walk that ends
// hands its place to the next lane. Each walk takes its own steps in its own
// order, so its answer is the one it gives alone. `Lanes` begins a lane's walk
// (begin), takes a step (step, false once the walk has ended) and keeps a
// lane's answer (end), also for a walk that its beginning answers.
// Left to the compiler to inline: forced inline, it crowds the row kernel of
// scenes without an index, which then takes a few percent more instructions.
template <class Lanes, int N>
void walkLanesSideBySide(Lanes& lanesOf, const LaneRays<N>& rays, int lanes) {
    constexpr int K = kWalksSideBySide;
    typename Lanes::Walk walks[K];
    typename Lanes::Stack stacks[K];
    // Begins the walk of the next lane that needs one in walks[k]: its lane,
    // or -1 when none is left.
    const auto begin = [&](int k) {
        for (; lanes != 0; lanes &= lanes - 1) {
            const int i = __builtin_ctz(static_cast<unsigned>(lanes));
            walks[k] = lanesOf.begin(rays[i], i);
            if (walks[k].walking) {
                lanes &= lanes - 1;
                return i;
            }
            lanesOf.end(walks[k], i);
        }
        return -1;
    };
    int lane[K];
    bool all = true;
    for (int k = 0; k < K; ++k) all = (lane[k] = begin(k)) >= 0 && all;
    while (all) {
        bool goesOn[K];
        for (int k = 0; k < K; ++k) goesOn[k] = lanesOf.step(walks[k], stacks[k]);
        for (int k = 0; k < K; ++k)
            if (!goesOn[k])
                lanesOf.end(walks[k], lane[k]), all = (lane[k] = begin(k)) >= 0 && all;
    }
    for (int k = 0; k < K; ++k) {
        if (lane[k] < 0) continue;
        while (lanesOf.step(walks[k], stacks[k])) {
        }
        lanesOf.end(walks[k], lane[k]);
    }
}

// The nearest-hit walks of walkLanesSideBySide: each lane's nearest sphere
// into `distance` and `object` (the index as a float, -1 for none).
template <bool kShrink>
struct NearestLanes {
    using Walk = NearestWalk<kWideArity>;
    using Stack = NearestWalkStacks;
    const SceneView& s;
    float* distance;
    float* object;
    __attribute__((always_inline)) Walk begin(const SingleRay& ray, int) const {
        return beginNearestWalk<kWideArity, kShrink>(s, ray, kMaxHitDistance, -1);
    }
    __attribute__((always_inline)) bool step(Walk& w, Stack& stack) const {
        return nearestWalkStep<kWideArity, kShrink>(s, w, stack);
    }
    __attribute__((always_inline)) void end(const Walk& w, int i) const {
        distance[i] = w.distance;
        object[i] = static_cast<float>(w.index);
    }
};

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
    } else if (s.shrinkPadding) {
        NearestLanes<true> lanes{s, distance, object};
        walkLanesSideBySide(lanes, rays, laneBits(active));
    } else {
        NearestLanes<false> lanes{s, distance, object};
        walkLanesSideBySide(lanes, rays, laneBits(active));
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

// The shadow walks of walkLanesSideBySide: a bit a lane in `blocked` whose
// light some sphere blocks, for lights at `distances`.
template <bool kShrink>
struct ShadowLanes {
    using Walk = ShadowWalk<kWideArity>;
    using Stack = ShadowWalkStack;
    const SceneView& s;
    const float* distances;
    int blocked;
    __attribute__((always_inline)) Walk begin(const SingleRay& ray, int i) const {
        return beginShadowWalk<kWideArity, kShrink>(s, ray, distances[i]);
    }
    __attribute__((always_inline)) bool step(Walk& w, Stack& stack) const {
        return shadowWalkStep<kWideArity, kShrink>(s, w, stack);
    }
    __attribute__((always_inline)) void end(const Walk& w, int i) {
        if (w.blocked) blocked |= 1 << i;
    }
};

// The lanes of `lanes` whose shadow ray some sphere blocks (a bit a lane).
template <bool kShrink, int N>
int shadowedLanes(const SceneView& s, const LaneRays<N>& rays, const float* distances,
                  int lanes) {
    ShadowLanes<kShrink> shadows{s, distances, 0};
    walkLanesSideBySide(shadows, rays, lanes);
    return shadows.blocked;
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
                      ? shadowedLanes<true>(s, rays, distances, laneBits(lanes))
                      : shadowedLanes<false>(s, rays, distances, laneBits(lanes));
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
