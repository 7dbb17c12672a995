#pragma once

// The surface and material steps of traceRay (render/tracer.h) for a packet:
// each lane's hit object gathered into indices, its material's entries fetched,
// its surface normal formed.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include "math/dcheck.h"
#include "math/lanes.h"
#include "render/packet/scene_view.h"
#include "render/packet/vec3_lanes.h"

namespace {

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
    for (int i = 0; i < N; ++i)
        ORBSHADE_DCHECK(objects.index[i] >= 0 &&
                        objects.index[i] < s.sphereCount + s.planeCount);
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

}  // namespace
