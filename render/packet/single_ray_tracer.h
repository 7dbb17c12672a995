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
    BroadcastRay() = default;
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

// How a walk changes each box's padding for its ray (PadChange): the padding
// as stored (a nearest hit without the shrink, whose limit never passes
// kMaxHitDistance), grown (a shadow ray without the shrink: scale 1) or scaled
// and grown. Each form gives the value of pad * scale + add for the walks that
// take it, with one rounded step fewer on the way to every box test.
enum class PadForm { kStored, kGrown, kScaled };

// The children of `node` whose boxes, widened by their padding changed by
// `change`, the ray meets at some t in [0.1 - pad, limit + pad] (a bit a
// slot), with every slot's entry parameter and padding.
template <int N>
struct ChildrenMet {
    int met;
    vfloat<N> enter, pad;
};

template <int N, PadForm kForm>
__attribute__((always_inline)) inline ChildrenMet<N> childrenMet(const WideNode& node,
                                                                 int padding, PadChange change,
                                                                 const BroadcastRay<N>& r,
                                                                 float limit) {
    static_assert(N == kWideArity, "one child per lane");
    using F = vfloat<N>;
    const F stored = F::load(node.pad[padding]);
    const F pad = kForm == PadForm::kStored  ? stored
                  : kForm == PadForm::kGrown ? stored + F(change.add)
                                             : stored * F(change.scale) + F(change.add);
    const ChildFaces<N> boxes{node, pad};
    const SlabsMet<N> slabs = slabsMet(boxes, r.start, r.inverse, F(limit));
    return {laneBits(slabs.met & laneMask<N>((1 << node.count) - 1)), slabs.enter, boxes.pad};
}

// The stacks of the walks hold a node's children met but one; with eight
// slots more, so that a node's children may be stored eight at once.
constexpr int kWalkStackSize = kWideStackSize + kWideArity;

#if defined(__AVX2__)
// For each set of lanes (a bit a lane), its lanes in ascending order, packed
// to the front: the permutation that moves a node's children met to the top
// of a stack in the order in which they are met by slot.
struct PackedLanes {
    uint8_t lane[1 << kWideArity][kWideArity];
};

constexpr PackedLanes packedLanes() {
    PackedLanes packed{};
    for (int set = 0; set < (1 << kWideArity); ++set) {
        int next = 0;
        for (int k = 0; k < kWideArity; ++k)
            if (set & (1 << k)) packed.lane[set][next++] = static_cast<uint8_t>(k);
    }
    return packed;
}

constexpr PackedLanes kPackedLanes = packedLanes();

inline __m256i packedLaneOrder(int lanes) {
    return _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPackedLanes.lane[lanes])));
}

// Stores the children of `node` in `lanes`, packed in slot order, at `child`
// (eight slots written, the first popcount(lanes) of them meant).
inline void stackChildren(const WideNode& node, int lanes, int32_t* child) {
    const __m256i order = packedLaneOrder(lanes);
    const __m256i children = _mm256_load_si256(reinterpret_cast<const __m256i*>(node.child));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(child),
                        _mm256_permutevar8x32_epi32(children, order));
}
#endif

// Of the children met, the slot that the nearest walk goes on into: the least
// entry parameter, the first slot of equal ones. The others are pushed on the
// stacks from `top` on, in slot order (on AVX2 eight slots are written). Both
// forms make the same choice and the same stacks: no NaN is met, so the least
// entry is the lanes' minimum. (The count is kept without popcount on SSE2,
// where that is a library call.)
template <int N>
__attribute__((always_inline)) inline int stackAllButNearest(const WideNode& node,
                                                             const ChildrenMet<N>& c,
                                                             int32_t* child, float* enter,
                                                             float* pad, int& top) {
#if defined(__AVX2__)
    if constexpr (N == 8) {
        const __m256 entries = _mm256_blendv_ps(_mm256_set1_ps(__builtin_inff()), c.enter.v,
                                                laneMask<8>(c.met).v);
        __m256 least = _mm256_min_ps(entries, _mm256_permute_ps(entries, 0xB1));
        least = _mm256_min_ps(least, _mm256_permute_ps(least, 0x4E));
        least = _mm256_min_ps(least, _mm256_permute2f128_ps(least, least, 1));
        const int nearest = __builtin_ctz(static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_cmp_ps(entries, least, _CMP_EQ_OQ)) & c.met));
        const int others = c.met & ~(1 << nearest);
        const __m256i order = packedLaneOrder(others);
        stackChildren(node, others, child + top);
        _mm256_storeu_ps(enter + top, _mm256_permutevar8x32_ps(c.enter.v, order));
        _mm256_storeu_ps(pad + top, _mm256_permutevar8x32_ps(c.pad.v, order));
        top += __builtin_popcount(static_cast<unsigned>(others));
        return nearest;
    }
#endif
    alignas(32) float enters[N], pads[N];
    c.enter.store(enters);
    c.pad.store(pads);
    int nearest = __builtin_ctz(static_cast<unsigned>(c.met));
    for (int rest = c.met & (c.met - 1); rest != 0; rest &= rest - 1) {
        const int k = __builtin_ctz(static_cast<unsigned>(rest));
        if (enters[k] < enters[nearest]) nearest = k;
    }
    for (int others = c.met & ~(1 << nearest); others != 0; others &= others - 1) {
        const int k = __builtin_ctz(static_cast<unsigned>(others));
        child[top] = node.child[k];
        enter[top] = enters[k];
        pad[top] = pads[k];
        ++top;
    }
    return nearest;
}

// Of the children met, the last slot, which the shadow walk goes on into; the
// others are pushed on the stack from `top` on, in slot order (on AVX2 eight
// slots are written).
inline int stackAllButLast(const WideNode& node, int met, int32_t* child, int& top) {
    const int last = 31 - __builtin_clz(static_cast<unsigned>(met));
    const int others = met & ~(1 << last);
#if defined(__AVX2__)
    stackChildren(node, others, child + top);
    top += __builtin_popcount(static_cast<unsigned>(others));
#else
    for (int rest = others; rest != 0; rest &= rest - 1)
        child[top++] = node.child[__builtin_ctz(static_cast<unsigned>(rest))];
#endif
    return last;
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
    // Formed whether or not a lane meets its sphere: a branch on that is
    // mispredicted often, and costs more than the square root. A lane that
    // does not meet its sphere holds NaN here, and `met` leaves it out.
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

// A nearest-hit walk under way: what its ray carries from one step to the
// next, its stacks kept apart (NearestWalkStacks). Walks of several rays may go
// on side by side, each with its own (single_ray_lanes.h).
template <int N>
struct NearestWalk {
    BroadcastRay<N> r;
    int padding;
    float reach;  // the index's reach from the start, with kShrink
    PadChange change;
    float distance;
    int index;
    int32_t child;  // the child under way
    int top;
    bool walking;  // false: the answer is known without the walk
};

// The stacked children with their entry parameters and paddings, kept in
// three arrays (one entry of three fields stalls store forwarding), so that a
// child is skipped on its way out once a nearer hit has been found.
struct NearestWalkStacks {
    int32_t child[kWalkStackSize];
    float enter[kWalkStackSize], pad[kWalkStackSize];
};

// Begins the walk of the nearest sphere on `ray` below `distance`
// (kMaxHitDistance to begin with), with `distance` and `index` as they are
// when there is none, after the outliers beside the index. For a direction
// that no padding fits, every sphere is tested in order here, and the walk
// is not `walking`: its answer is known.
// kShrink: with the padding shrunk to the ray's limit (SceneView::shrinkPadding).
template <int N, bool kShrink>
NearestWalk<N> beginNearestWalk(const SceneView& s, const SingleRay& ray, float distance,
                                int index) {
    ORBSHADE_COUNT_SINGLE_RAY();
    NearestWalk<N> w;
    w.padding = singleDirectionClass(ray);
    if (w.padding == kSpheresInOrder) {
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
        w.distance = distance;
        w.index = index;
        w.walking = false;
        return w;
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
    w.r = BroadcastRay<N>(ray);
    w.distance = distance;
    w.index = index;
    // The padding shrinks with the nearest hit so far, and from the start with
    // the reach of the index.
    w.reach = kShrink ? indexReach(s, ray) : distance;
    w.change = padChange<kShrink>(s, w.padding, w.reach < distance ? w.reach : distance);
    // From the root on. A node's nearest child met is walked next without
    // passing through the stack: it met its box within the nearest hit so far
    // (the same float sum that its stacked entry would be tested against), so
    // the trip through the stack would have let it through.
    w.child = 0;
    w.top = 0;
    w.walking = true;
    return w;
}

// One step of the walk: the child under way tested, then the next child
// chosen. False when the walk has ended, with its answer in w.distance and
// w.index.
template <int N, bool kShrink>
__attribute__((always_inline)) inline bool nearestWalkStep(const SceneView& s,
                                                           NearestWalk<N>& w,
                                                           NearestWalkStacks& stacks) {
    using F = vfloat<N>;
    if (w.child < 0) {
        const SphereBlock& block = s.wideBlocks[~w.child];
        ORBSHADE_COUNT_SINGLE_BLOCK(block);
        const BlockRoots<N> roots = blockRoots(block, w.r);
        const F lo(kMinHitDistance);
        const vmask<N> nearCounts = roots.near > lo;
        const F candidate = select(nearCounts, roots.near, roots.far);
        int lanes = roots.met &
                    laneBits((nearCounts | (roots.far > lo)) & (candidate <= F(w.distance)));
        if (lanes != 0) {
            alignas(32) float candidates[N];
            candidate.store(candidates);
            for (; lanes != 0; lanes &= lanes - 1) {
                const int k = __builtin_ctz(static_cast<unsigned>(lanes));
                takeIfLess(candidates[k], block.index[k], w.distance, w.index);
            }
            if (kShrink && w.distance < w.reach)
                w.change = padChange<kShrink>(s, w.padding, w.distance);
        }
    } else {
        ORBSHADE_DCHECK(w.child < s.wideNodeCount);
        const WideNode& node = s.wideNodes[w.child];
        ORBSHADE_COUNT_SINGLE_NODE(node.count);
        constexpr PadForm kForm = kShrink ? PadForm::kScaled : PadForm::kStored;
        const ChildrenMet<N> met =
            childrenMet<N, kForm>(node, w.padding, w.change, w.r, w.distance);
        if (met.met != 0) {
            // The nearest child met is walked next; the others are stacked
            // as they come, unsorted: most of them are passed over on their
            // way out once it has given a hit, and sorting them cost more in
            // mispredicted branches than their order saved.
            ORBSHADE_DCHECK(w.top + __builtin_popcount(static_cast<unsigned>(met.met)) - 1 <=
                            kWideStackSize);
            const int nearest =
                stackAllButNearest(node, met, stacks.child, stacks.enter, stacks.pad, w.top);
            w.child = node.child[nearest];
            return true;
        }
    }
    // The nearest stacked child that may still hold a nearer hit.
    do {
        if (w.top == 0) return false;
        --w.top;
    } while (!(stacks.enter[w.top] <= w.distance + stacks.pad[w.top]));
    w.child = stacks.child[w.top];
    return true;
}

// A walk taken to its end.
template <int N, bool kShrink>
__attribute__((always_inline)) inline void finishNearestWalk(const SceneView& s,
                                                             NearestWalk<N>& w,
                                                             NearestWalkStacks& stacks) {
    while (nearestWalkStep<N, kShrink>(s, w, stacks)) {
    }
}

// The nearest sphere on the ray below `distance` (kMaxHitDistance to begin
// with): its distance and index, or `index` as it was when there is none.
template <int N, bool kShrink>
void nearestSphereWalk(const SceneView& s, const SingleRay& ray, float& distance, int& index) {
    NearestWalk<N> w = beginNearestWalk<N, kShrink>(s, ray, distance, index);
    if (w.walking) {
        NearestWalkStacks stacks;
        finishNearestWalk<N, kShrink>(s, w, stacks);
    }
    distance = w.distance;
    index = w.index;
}

// A shadow walk under way: what its ray carries from one step to the next,
// its stack kept apart as the nearest walk's are.
template <int N>
struct ShadowWalk {
    BroadcastRay<N> r;
    int padding;
    PadChange change;
    float distance;  // the light's
    int32_t child;   // the child under way
    int top;
    bool blocked;  // the answer, once the walk has ended
    bool walking;  // false: the answer is known without the walk
};

struct ShadowWalkStack {
    int32_t child[kWalkStackSize];
};

// Begins the walk of whether a sphere blocks the light: a root strictly
// between the minimum distance and the light's `distance`, as
// findShadowingSphere asks, on any sphere. The walk is not `walking` where an
// outlier beside the index blocks the light, or where no padding fits the
// direction and every sphere has been tested in order: w.blocked is then the
// answer.
template <int N, bool kShrink>
ShadowWalk<N> beginShadowWalk(const SceneView& s, const SingleRay& ray, float distance) {
    const auto blocksLight = [&](const LeafSphere& sphere) {
        float near, far;
        return sphereRoots(sphere, ray, near, far) &&
               ((near > kMinHitDistance && near < distance) ||
                (far > kMinHitDistance && far < distance));
    };
    ORBSHADE_COUNT_SINGLE_RAY();
    ShadowWalk<N> w;
    w.walking = false;
    w.blocked = true;
    w.padding = singleDirectionClass(ray);
    if (w.padding == kSpheresInOrder) {
        ORBSHADE_COUNT_IN_ORDER(1);
        ORBSHADE_COUNT_SINGLE_SPHERES(s.sphereCount);  // at most
        for (int i = 0; i < s.sphereCount; ++i)
            if (blocksLight(
                    {s.sphereX[i], s.sphereY[i], s.sphereZ[i], s.sphereRadiusSquared[i], i}))
                return w;
        w.blocked = false;
        return w;
    }
    ORBSHADE_COUNT_SINGLE_SPHERES(s.outlierCount);  // at most
    for (int k = 0; k < s.outlierCount; ++k)
        if (blocksLight(s.outliers[k])) return w;
    w.blocked = false;
    // The padding for the ray's limit: shrunk for a light nearer than
    // kMaxHitDistance or an index nearer than that, grown for a light beyond.
    w.change = kShrink || distance > kMaxHitDistance
                   ? padChange<kShrink>(
                         s, w.padding,
                         shadowPaddingLimit(s, ray.startX, ray.startY, ray.startZ, distance))
                   : PadChange{1.0f, 0.0f};
    w.r = BroadcastRay<N>(ray);
    w.distance = distance;
    // From the root on. Of a node's children met, the last in slot order is
    // walked next and the others stacked, which is the order of stacking them
    // all and taking the top one, without the trip through the stack.
    w.child = 0;
    w.top = 0;
    w.walking = true;
    return w;
}

// One step of the shadow walk; false when it has ended, with its answer in
// w.blocked.
template <int N, bool kShrink>
__attribute__((always_inline)) inline bool shadowWalkStep(const SceneView& s, ShadowWalk<N>& w,
                                                          ShadowWalkStack& stack) {
    using F = vfloat<N>;
    if (w.child < 0) {
        ORBSHADE_COUNT_SINGLE_BLOCK(s.wideBlocks[~w.child]);
        const BlockRoots<N> roots = blockRoots(s.wideBlocks[~w.child], w.r);
        const F lo(kMinHitDistance), hi(w.distance);
        const vmask<N> blocks =
            ((roots.near > lo) & (roots.near < hi)) | ((roots.far > lo) & (roots.far < hi));
        if (roots.met & laneBits(blocks)) {
            w.blocked = true;
            return false;
        }
    } else {
        const WideNode& node = s.wideNodes[w.child];
        ORBSHADE_COUNT_SINGLE_NODE(node.count);
        ORBSHADE_DCHECK(w.top + node.count <= kWideStackSize);
        constexpr PadForm kForm = kShrink ? PadForm::kScaled : PadForm::kGrown;
        const int met = childrenMet<N, kForm>(node, w.padding, w.change, w.r, w.distance).met;
        if (met != 0) {
            const int last = stackAllButLast(node, met, stack.child, w.top);
            w.child = node.child[last];
            return true;
        }
    }
    if (w.top == 0) return false;
    w.child = stack.child[--w.top];
    return true;
}

// A shadow walk taken to its end.
template <int N, bool kShrink>
__attribute__((always_inline)) inline void finishShadowWalk(const SceneView& s,
                                                            ShadowWalk<N>& w,
                                                            ShadowWalkStack& stack) {
    while (shadowWalkStep<N, kShrink>(s, w, stack)) {
    }
}

template <int N, bool kShrink>
bool findShadowingSphereWalk(const SceneView& s, const SingleRay& ray, float distance) {
    ShadowWalk<N> w = beginShadowWalk<N, kShrink>(s, ray, distance);
    if (w.walking) {
        ShadowWalkStack stack;
        finishShadowWalk<N, kShrink>(s, w, stack);
    }
    return w.blocked;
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
