#pragma once

// One ray at a time through the eight-wide hierarchy (wide_hierarchy.h): the
// nearest sphere and the shadow test of the literal tracer for a single ray,
// with the ray in every lane and eight boxes or eight spheres across the lanes.
// Each lane of a sphere block performs the literal sphere test's operations in
// its order, so a sphere's roots are the literal ones; the nearest hit is the
// least (distance, index) pair, which is what the literal loop's strict
// comparisons in index order select.
//
// The boxes are widened as the packet walk widens them (box_padding.h): the
// same slab test with the same padded faces (box_test.h), one child per lane.
// Eight lanes are one AVX2 register, or two SSE2 registers (math/lanes.h).
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include <cstdint>

#include "math/dcheck.h"
#include "math/lanes.h"
#include "render/packet/box_padding.h"
#include "render/packet/box_test.h"
#include "render/packet/scene_view.h"
#include "render/packet/vec3_lanes.h"
#include "render/packet/walk_counters.h"
#include "render/packet/wide_hierarchy.h"
#include "render/tracer.h"

namespace {

struct SingleRay {
    float startX, startY, startZ;
    float dirX, dirY, dirZ;
};

// The literal sphere test for one sphere of the list beside the index.
inline bool sphereRoots(const LeafSphere& sphere, const SingleRay& ray, float& near,
                        float& far) {
    const float ox = sphere.x - ray.startX, oy = sphere.y - ray.startY,
                oz = sphere.z - ray.startZ;
    const float b = ox * ray.dirX + oy * ray.dirY + oz * ray.dirZ;
    const float disc = b * b - (ox * ox + oy * oy + oz * oz) + sphere.radiusSquared;
    if (!(disc >= 0.0f)) return false;
    const float root = scalarSqrt(disc);
    near = b - root;
    far = b + root;
    return true;
}

// The ray in every lane, and its direction's finiteInverse.
template <int N>
struct BroadcastRay {
    Vec3Lanes<N> start, dir, inverse;
    explicit BroadcastRay(const SingleRay& r)
        : start{vfloat<N>(r.startX), vfloat<N>(r.startY), vfloat<N>(r.startZ)},
          dir{vfloat<N>(r.dirX), vfloat<N>(r.dirY), vfloat<N>(r.dirZ)},
          inverse{vfloat<N>(finiteInverse(r.dirX)), vfloat<N>(finiteInverse(r.dirY)),
                  vfloat<N>(finiteInverse(r.dirZ))} {}
};

// The padding class of the ray's direction (directionClass).
inline int singleDirectionClass(const SingleRay& ray) {
    return directionClass(ray.dirX * ray.dirX + ray.dirY * ray.dirY + ray.dirZ * ray.dirZ,
                          true);
}

// How a ray's limit for the padding changes every box's: pad * scale + add,
// shrunk below kMaxHitDistance (box_padding.cpp, step 5) and grown beyond it.
struct PadChange {
    float scale, add;
};

template <bool kShrink>
PadChange padChange(const SceneView& s, int padding, float limit) {
    if (limit > kMaxHitDistance) return {1.0f, shadowPaddingGrowth(s, padding, limit)};
    if (!kShrink) return {1.0f, 0.0f};
    const PaddingShrink& k = s.padShrink;
    const float scale = (limit + k.twoLargest) * k.inverseSpan * kShrinkRoom;
    return scale < 1.0f ? PadChange{scale, k.lift[padding]} : PadChange{1.0f, 0.0f};
}

// The reach of the index from the ray's start (shadowPaddingLimit): no root
// beyond it can answer the ray.
inline float indexReach(const SceneView& s, const SingleRay& ray) {
    // An infinite limit, spelled so that no library function of vague linkage
    // enters this unit's instruction set.
    return shadowPaddingLimit(s, ray.startX, ray.startY, ray.startZ, __builtin_inff());
}

// The children of `node` whose boxes, widened by their padding changed by
// `change`, the ray meets at some t in [0.1 - pad, limit + pad]; their entry
// parameters and paddings in `enter` and `pads`.
template <int N>
__attribute__((always_inline)) inline int childrenMet(const WideNode& node, int padding,
                                                      PadChange change,
                                                      const BroadcastRay<N>& r, float limit,
                                                      float* enter, float* pads) {
    static_assert(N == kWideArity, "one child per lane");
    using F = vfloat<N>;
    const ChildFaces<N> boxes{node,
                              F::load(node.pad[padding]) * F(change.scale) + F(change.add)};
    const SlabsMet<N> slabs = slabsMet(boxes, r.start, r.inverse, F(limit));
    slabs.enter.store(enter);
    boxes.pad.store(pads);
    return laneBits(slabs.met & laneMask<N>((1 << node.count) - 1));
}

// The roots of the block's spheres on the ray, and the lanes that meet them.
template <int N>
struct BlockRoots {
    int met;
    vfloat<N> near, far;
};

template <int N>
__attribute__((always_inline)) inline BlockRoots<N> blockRoots(const SphereBlock& block,
                                                               const BroadcastRay<N>& r) {
    using F = vfloat<N>;
    const F ox = F::load(block.x) - r.start.x;
    const F oy = F::load(block.y) - r.start.y;
    const F oz = F::load(block.z) - r.start.z;
    const F b = ox * r.dir.x + oy * r.dir.y + oz * r.dir.z;
    const F disc = b * b - (ox * ox + oy * oy + oz * oz) + F::load(block.radiusSquared);
    BlockRoots<N> roots;
    roots.met = laneBits(disc >= F(0.0f));
    if (roots.met == 0) return roots;
    const F root = sqrt(disc);
    roots.near = b - root;
    roots.far = b + root;
    return roots;
}

// (distance, index) replaced by (candidate, sphere) where that pair is less.
inline void takeIfLess(float candidate, int sphere, float& distance, int& index) {
    if (candidate < distance || (candidate == distance && sphere < index)) {
        distance = candidate;
        index = sphere;
    }
}

// The nearest sphere on the ray below `distance` (kMaxHitDistance to begin
// with): its distance and index, or `index` as it was when there is none.
// kShrink: with the padding shrunk to the ray's limit (SceneView::shrinkPadding).
template <int N, bool kShrink>
void nearestSphereWalk(const SceneView& s, const SingleRay& ray, float& distance, int& index) {
    using F = vfloat<N>;
    ORBSHADE_COUNT_SINGLE_RAY();
    const int padding = singleDirectionClass(ray);
    if (padding == kSpheresInOrder) {
        // No padding fits this direction: every sphere in order, as the
        // literal loop tests them.
        ORBSHADE_COUNT_IN_ORDER(1);
        ORBSHADE_COUNT_SINGLE_SPHERES(s.sphereCount);
        for (int i = 0; i < s.sphereCount; ++i) {
            const LeafSphere sphere{s.sphereX[i], s.sphereY[i], s.sphereZ[i],
                                    s.sphereRadiusSquared[i], i};
            float near, far;
            if (!sphereRoots(sphere, ray, near, far)) continue;
            if (near > kMinHitDistance && near < distance) distance = near, index = i;
            if (far > kMinHitDistance && far < distance) distance = far, index = i;
        }
        return;
    }
    ORBSHADE_COUNT_SINGLE_SPHERES(s.outlierCount);
    for (int k = 0; k < s.outlierCount; ++k) {
        float near, far;
        if (!sphereRoots(s.outliers[k], ray, near, far)) continue;
        if (near > kMinHitDistance)
            takeIfLess(near, s.outliers[k].index, distance, index);
        else if (far > kMinHitDistance)
            takeIfLess(far, s.outliers[k].index, distance, index);
    }
    const BroadcastRay<N> r(ray);
    // The padding shrinks with the nearest hit so far, and from the start with
    // the reach of the index.
    const float reach = kShrink ? indexReach(s, ray) : distance;
    PadChange change = padChange<kShrink>(s, padding, reach < distance ? reach : distance);
    // The stacked children with their entry parameters and paddings, kept in
    // three arrays (one entry of three fields stalls store forwarding), so
    // that a child is skipped on its way out once a nearer hit has been found.
    int32_t stackChild[kWideStackSize];
    float stackEnter[kWideStackSize], stackPad[kWideStackSize];
    int top = 0;
    alignas(32) float enter[N], pads[N];
    // The child under way, from the root on. A node's nearest child met is
    // walked next without passing through the stack: it met its box within
    // the nearest hit so far (the same float sum that its stacked entry would
    // be tested against), so the trip through the stack would have let it
    // through.
    int32_t child = 0;
    for (;;) {
        if (child < 0) {
            const SphereBlock& block = s.wideBlocks[~child];
            ORBSHADE_COUNT_SINGLE_BLOCK(block);
            const BlockRoots<N> roots = blockRoots(block, r);
            if (roots.met != 0) {
                const F lo(kMinHitDistance);
                const vmask<N> nearCounts = roots.near > lo;
                const F candidate = select(nearCounts, roots.near, roots.far);
                int lanes = roots.met & laneBits((nearCounts | (roots.far > lo)) &
                                                 (candidate <= F(distance)));
                if (lanes != 0) {
                    alignas(32) float candidates[N];
                    candidate.store(candidates);
                    for (; lanes != 0; lanes &= lanes - 1) {
                        const int k = __builtin_ctz(static_cast<unsigned>(lanes));
                        takeIfLess(candidates[k], block.index[k], distance, index);
                    }
                    if (kShrink && distance < reach)
                        change = padChange<kShrink>(s, padding, distance);
                }
            }
        } else {
            ORBSHADE_DCHECK(child < s.wideNodeCount);
            const WideNode& node = s.wideNodes[child];
            ORBSHADE_COUNT_SINGLE_NODE(node.count);
            int met = childrenMet(node, padding, change, r, distance, enter, pads);
            if (met != 0) {
                // The nearest child met is walked next; the others are
                // stacked as they come, unsorted: most of them are passed
                // over on their way out once it has given a hit, and sorting
                // them cost more in mispredicted branches than their order
                // saved.
                int nearest = __builtin_ctz(static_cast<unsigned>(met));
                for (int rest = met & (met - 1); rest != 0; rest &= rest - 1) {
                    const int k = __builtin_ctz(static_cast<unsigned>(rest));
                    if (enter[k] < enter[nearest]) nearest = k;
                }
                ORBSHADE_DCHECK(top + __builtin_popcount(static_cast<unsigned>(met)) - 1 <=
                                kWideStackSize);
                for (int others = met & ~(1 << nearest); others != 0; others &= others - 1) {
                    const int k = __builtin_ctz(static_cast<unsigned>(others));
                    stackChild[top] = node.child[k];
                    stackEnter[top] = enter[k];
                    stackPad[top] = pads[k];
                    ++top;
                }
                child = node.child[nearest];
                continue;
            }
        }
        // The nearest stacked child that may still hold a nearer hit.
        do {
            if (top == 0) return;
            --top;
        } while (!(stackEnter[top] <= distance + stackPad[top]));
        child = stackChild[top];
    }
}

// Whether a sphere blocks the light: a root strictly between the minimum
// distance and the light's `distance`, as findShadowingSphere asks, on any sphere.
template <int N, bool kShrink>
bool findShadowingSphereWalk(const SceneView& s, const SingleRay& ray, float distance) {
    using F = vfloat<N>;
    const auto blocksLight = [&](const LeafSphere& sphere) {
        float near, far;
        return sphereRoots(sphere, ray, near, far) &&
               ((near > kMinHitDistance && near < distance) ||
                (far > kMinHitDistance && far < distance));
    };
    ORBSHADE_COUNT_SINGLE_RAY();
    const int padding = singleDirectionClass(ray);
    if (padding == kSpheresInOrder) {
        ORBSHADE_COUNT_IN_ORDER(1);
        ORBSHADE_COUNT_SINGLE_SPHERES(s.sphereCount);  // at most
        for (int i = 0; i < s.sphereCount; ++i)
            if (blocksLight(
                    {s.sphereX[i], s.sphereY[i], s.sphereZ[i], s.sphereRadiusSquared[i], i}))
                return true;
        return false;
    }
    ORBSHADE_COUNT_SINGLE_SPHERES(s.outlierCount);  // at most
    for (int k = 0; k < s.outlierCount; ++k)
        if (blocksLight(s.outliers[k])) return true;
    // The padding for the ray's limit: shrunk for a light nearer than
    // kMaxHitDistance or an index nearer than that, grown for a light beyond.
    const PadChange change =
        kShrink || distance > kMaxHitDistance
            ? padChange<kShrink>(
                  s, padding,
                  shadowPaddingLimit(s, ray.startX, ray.startY, ray.startZ, distance))
            : PadChange{1.0f, 0.0f};
    const BroadcastRay<N> r(ray);
    const F lo(kMinHitDistance), hi(distance);
    int32_t stack[kWideStackSize];
    int top = 0;
    alignas(32) float enter[N], pads[N];
    // The child under way, from the root on. Of a node's children met, the
    // last in slot order is walked next and the others stacked, which is the
    // order of stacking them all and taking the top one, without the trip
    // through the stack.
    int32_t child = 0;
    for (;;) {
        if (child < 0) {
            ORBSHADE_COUNT_SINGLE_BLOCK(s.wideBlocks[~child]);
            const BlockRoots<N> roots = blockRoots(s.wideBlocks[~child], r);
            if (roots.met != 0) {
                const vmask<N> blocks = ((roots.near > lo) & (roots.near < hi)) |
                                        ((roots.far > lo) & (roots.far < hi));
                if (roots.met & laneBits(blocks)) return true;
            }
        } else {
            const WideNode& node = s.wideNodes[child];
            ORBSHADE_COUNT_SINGLE_NODE(node.count);
            ORBSHADE_DCHECK(top + node.count <= kWideStackSize);
            int met = childrenMet(node, padding, change, r, distance, enter, pads);
            if (met != 0) {
                const int last = 31 - __builtin_clz(static_cast<unsigned>(met));
                for (met &= ~(1 << last); met != 0; met &= met - 1)
                    stack[top++] = node.child[__builtin_ctz(static_cast<unsigned>(met))];
                child = node.child[last];
                continue;
            }
        }
        if (top == 0) break;
        child = stack[--top];
    }
    return false;
}

// The walks as the scene asks for them.
template <int N>
void nearestSphereSingle(const SceneView& s, const SingleRay& ray, float& distance,
                         int& index) {
    if (s.shrinkPadding)
        nearestSphereWalk<N, true>(s, ray, distance, index);
    else
        nearestSphereWalk<N, false>(s, ray, distance, index);
}

template <int N>
bool findShadowingSphereSingle(const SceneView& s, const SingleRay& ray, float distance) {
    return s.shrinkPadding ? findShadowingSphereWalk<N, true>(s, ray, distance)
                           : findShadowingSphereWalk<N, false>(s, ray, distance);
}

}  // namespace
