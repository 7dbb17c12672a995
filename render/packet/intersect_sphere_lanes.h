#pragma once

// intersectSphere (render/tracer.h) for one sphere and a ray on every lane:
// the same operations in the same order, the roots formed only where a lane
// meets the sphere.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include <cstdint>

#include "math/lanes.h"
#include "render/packet/vec3_lanes.h"

namespace {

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

}  // namespace
