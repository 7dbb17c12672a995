#pragma once

// The steps that the packet walk (a packet of rays against one box of the
// binary index) and the single-ray walk (one ray against the eight boxes of a
// wide node) must take identically, so that both widen every box by the same
// bound and cull nothing that the literal sphere test accepts: the class of a
// direction's padding, the ray's inverse direction, the limit of a shadow ray
// for the padding, and the padded slab test. Each is written once, as a
// template on how its operands arrive: vfloat<N> lanes, or a float for one ray.
// The bounds are derived in box_padding.cpp.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include "math/lanes.h"
#include "render/packet/box_padding.h"
#include "render/packet/scene_view.h"
#include "render/packet/vec3_lanes.h"
#include "render/tracer.h"

namespace {

// The lane operations of these steps for a single ray: one float, one bool.
inline float select(bool m, float a, float b) { return m ? a : b; }
inline bool andNot(bool a, bool b) { return a && !b; }
inline bool any(bool m) { return m; }
inline float maxOfNumbers(float a, float b) { return a > b ? a : b; }  // as maxps
inline float squareRoot(float v) { return scalarSqrt(v); }
template <int N>
vfloat<N> squareRoot(vfloat<N> v) {
    return sqrt(v);
}

// The padding class of directions whose squared lengths are `squaredLength`:
// within 2^-20 or 2^-16 of 1 on every lane in `lanes`, else kSpheresInOrder
// (also for every lane whose direction is not finite).
template <class F, class M>
int directionClass(F squaredLength, M lanes) {
    const F e = squaredLength - F(1.0f);
    const M loose = (e <= F(kUnitDirectionError)) & (e >= F(-kUnitDirectionError));
    if (any(andNot(lanes, loose))) return kSpheresInOrder;
    const M tight = (e <= F(kNearUnitDirectionError)) & (e >= F(-kNearUnitDirectionError));
    return any(andNot(lanes, tight)) ? kUnitRays : kNearUnitRays;
}

// 1 / d kept finite, so that the box test never forms 0 * inf. NaN stays NaN.
template <class F>
F finiteInverse(F d) {
    const F v = F(1.0f) / d;
    const F big(1e30f);
    return select(v > big, big, select(v < -big, -big, v));
}

// The two above for a packet's directions, once per walk. Out of line on
// purpose: inlined, their code crowds the row kernels, whose hot loops then
// take a few percent more instructions even where no index is walked.
template <int N>
__attribute__((noinline)) int directionClassLanes(const Vec3Lanes<N>& d, vmask<N> lanes) {
    return directionClass(dot(d, d), lanes);
}
template <int N>
__attribute__((noinline)) Vec3Lanes<N> finiteInverseLanes(const Vec3Lanes<N>& d) {
    return {finiteInverse(d.x), finiteInverse(d.y), finiteInverse(d.z)};
}

// A shadow ray's limit for the padding: its light's distance, or the reach of
// the index from its start where that is less (box_padding.h), so that a light
// far away costs no more than the scene's size. Starts are finite.
template <class F>
F shadowPaddingLimit(const SceneView& s, F x, F y, F z, F distance) {
    // The farthest corner of the root box from the start.
    const BvhNode& root = s.nodes[0];
    const F cx = maxOfNumbers(x - F(root.minX), F(root.maxX) - x);
    const F cy = maxOfNumbers(y - F(root.minY), F(root.maxY) - y);
    const F cz = maxOfNumbers(z - F(root.minZ), F(root.maxZ) - z);
    const F reach = F(kShadowReachScale) * squareRoot(cx * cx + cy * cy + cz * cz) +
                    F(2.0f * s.largestRadius);
    return select(reach < distance, reach, distance);
}

// What a shadow ray whose limit for the padding is `limit` adds to every box's
// padding: the class's growth beyond kMaxHitDistance.
inline float shadowPaddingGrowth(const SceneView& s, int padding, float limit) {
    return limit > kMaxHitDistance ? s.padGrowth[padding] * (limit - kMaxHitDistance) : 0.0f;
}

// How a box's faces, widened by the padding, and the widened range of the ray
// parameter reach the slab test: one node's box in every lane, for a packet of
// rays ...
template <int N>
struct NodeFaces {
    using F = vfloat<N>;
    const BvhNode& node;
    float pad;
    F lowX() const { return F(node.minX - pad); }
    F lowY() const { return F(node.minY - pad); }
    F lowZ() const { return F(node.minZ - pad); }
    F highX() const { return F(node.maxX + pad); }
    F highY() const { return F(node.maxY + pad); }
    F highZ() const { return F(node.maxZ + pad); }
    F leastParameter() const { return F(kMinHitDistance - pad); }
    F largestParameter(F limit) const { return limit + F(pad); }
};

// ... or the boxes of a wide node's children, one per lane, each with its own
// padding, for one ray.
template <int N>
struct ChildFaces {
    using F = vfloat<N>;
    const WideNode& node;
    F pad;
    F lowX() const { return F::load(node.minX) - pad; }
    F lowY() const { return F::load(node.minY) - pad; }
    F lowZ() const { return F::load(node.minZ) - pad; }
    F highX() const { return F::load(node.maxX) + pad; }
    F highY() const { return F::load(node.maxY) + pad; }
    F highZ() const { return F::load(node.maxZ) + pad; }
    F leastParameter() const { return F(kMinHitDistance) - pad; }
    F largestParameter(F limit) const { return limit + pad; }
};

template <int N>
struct SlabsMet {
    vmask<N> met;
    vfloat<N> enter;  // the parameter at which the ray enters the box
};

// The lanes whose ray meets the widened box at some t in [0.1 - pad,
// limit + pad], with the ray's `start` and the finiteInverse of its direction.
// Culling only: a lane's answer counts only where the lane holds a ray (and a
// box). There faces, starts and inverses are finite and the inverse is not 0,
// so no slab parameter is NaN (one may overflow to an infinity of the right
// sign), and min and max are safe.
template <int N, class Faces>
__attribute__((always_inline)) inline SlabsMet<N> slabsMet(const Faces& box,
                                                           const Vec3Lanes<N>& start,
                                                           const Vec3Lanes<N>& inverse,
                                                           vfloat<N> limit) {
    using F = vfloat<N>;
    const F ax = (box.lowX() - start.x) * inverse.x;
    const F bx = (box.highX() - start.x) * inverse.x;
    const F ay = (box.lowY() - start.y) * inverse.y;
    const F by = (box.highY() - start.y) * inverse.y;
    const F az = (box.lowZ() - start.z) * inverse.z;
    const F bz = (box.highZ() - start.z) * inverse.z;
    const F enter = maxOfNumbers(maxOfNumbers(minOfNumbers(ax, bx), minOfNumbers(ay, by)),
                                 minOfNumbers(az, bz));
    const F exit = minOfNumbers(minOfNumbers(maxOfNumbers(ax, bx), maxOfNumbers(ay, by)),
                                maxOfNumbers(az, bz));
    return {(enter <= exit) & (exit >= box.leastParameter()) &
                (enter <= box.largestParameter(limit)),
            enter};
}

}  // namespace
