#pragma once

#include <algorithm>
#include <cmath>

#include "math/exact_math.h"
#include "render/scene.h"

// Hit distances along every ray lie strictly between these bounds.
constexpr float kMinHitDistance = 0.1f;
constexpr float kMaxHitDistance = 2000.0f;
// The first hit and at most nine reflections.
constexpr int kMaxTraceLevels = 10;

enum class HitKind { None, Sphere, Plane };

// The nearest object along a ray: its kind, its index in the scene's array of
// that kind, and its distance (kMaxHitDistance when there is none).
struct RayHit {
    HitKind kind = HitKind::None;
    int index = 0;
    float distance = kMaxHitDistance;
};

// What traceRay does, step by step, for those who want to watch: each member is
// called at the step it names. Every member here does nothing, so that traceRay
// with this observer is the plain trace; an observer derives from it and hides
// the members it wants.
struct TraceObserver {
    // A level begins: level 0 traces the primary ray, each later one a mirrored ray.
    void levelBegins(int /*level*/, const Ray& /*ray*/, float /*weight*/) {}
    // The nearest hit of the level; HitKind::None ends the trace.
    void nearestHit(const RayHit& /*hit*/) {}
    // The surface at the hit: the unit normal, or the zero vector, which ends the
    // trace with nothing of this level added.
    void surface(Vec3 /*point*/, Vec3 /*normal*/, const Material& /*material*/) {}
    // A light that lies behind the surface (or in its tangent plane), or at the
    // hit point itself, and is skipped without a shadow ray.
    void lightBehind(int /*light*/) {}
    void lightAtPoint(int /*light*/) {}
    // The shadow ray toward a light: `blocker` is the first sphere that blocks
    // it, or -1 when none does and the light shines.
    void shadowRay(int /*light*/, Vec3 /*toLight*/, float /*distance*/, int /*blocker*/) {}
    // An unblocked light's Lambert term and what it adds.
    void diffuse(int /*light*/, float /*lambert*/, Color /*added*/) {}
    // Its Blinn-Phong term, or halfVectorZero when there is none to form.
    void specular(int /*light*/, float /*blinn*/, float /*blinnPower*/, Color /*added*/) {}
    void halfVectorZero(int /*light*/) {}
    // The weight after this surface's reflection factor, and the mirrored ray
    // (traced on the next level unless the weight or the level count ends it).
    void reflected(float /*weight*/, const Ray& /*mirrored*/) {}
    void traceEnds(Color /*result*/) {}
};

namespace tracerSteps {

// Where the line start + t * dir (dir of unit length) meets the sphere: the
// near and the far root, or false when it passes the sphere by.
inline bool intersectSphere(const Sphere& sphere, Vec3 start, Vec3 dir, float& near,
                            float& far) {
    const Vec3 oc = sphere.center - start;
    const float b = dot(oc, dir);
    const float disc = b * b - dot(oc, oc) + sphere.size * sphere.size;
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    near = b - root;
    far = b + root;
    return true;
}

// The nearest plane on the ray if it is nearer than `hit` (the nearest sphere).
inline void findNearerPlane(const Ray& ray, const Scene& scene, RayHit& hit) {
    for (int i = 0; i < static_cast<int>(scene.planes.size()); ++i) {
        const Plane& plane = scene.planes[i];
        const float den = dot(plane.normal, ray.dir);
        if (den == 0.0f) continue;  // parallel to the plane
        const float t = dot(plane.normal, plane.center - ray.start) / den;
        if (t > kMinHitDistance && t < hit.distance) hit = {HitKind::Plane, i, t};
    }
}

inline RayHit findNearestHit(const Ray& ray, const Scene& scene) {
    RayHit hit;
    for (int i = 0; i < static_cast<int>(scene.spheres.size()); ++i) {
        float t0 = 0.0f, t1 = 0.0f;
        if (!intersectSphere(scene.spheres[i], ray.start, ray.dir, t0, t1)) continue;
        // The far root counts only when the near one is too close: the ray
        // starts inside the sphere or on its near surface.
        if (t0 > kMinHitDistance && t0 < hit.distance) hit = {HitKind::Sphere, i, t0};
        if (t1 > kMinHitDistance && t1 < hit.distance) hit = {HitKind::Sphere, i, t1};
    }
    findNearerPlane(ray, scene, hit);
    return hit;
}

// The first sphere between the point and the light, or null. Planes cast no
// shadows.
inline const Sphere* findShadowingSphere(Vec3 point, Vec3 toLight, float lightDistance,
                                         const Scene& scene) {
    for (const Sphere& sphere : scene.spheres) {
        float t0 = 0.0f, t1 = 0.0f;
        if (!intersectSphere(sphere, point, toLight, t0, t1)) continue;
        if ((t0 > kMinHitDistance && t0 < lightDistance) ||
            (t1 > kMinHitDistance && t1 < lightDistance))
            return &sphere;
    }
    return nullptr;
}

}  // namespace tracerSteps

// The two questions that traceRay asks of the scene, answered as the
// definition answers them: every sphere and plane in order. A trace that wants
// the same answers sooner (through an index) passes queries of its own with the
// same members. kColour false makes a trace of the steps alone: it goes from
// each shadow ray on to the next light, adding no colour (the result is
// black), so that what a shadow ray meets changes no step it takes.
struct LiteralQueries {
    static constexpr bool kColour = true;
    RayHit nearestHit(const Ray& ray, const Scene& scene) const {
        return tracerSteps::findNearestHit(ray, scene);
    }
    // The first sphere between the point and the light, or null.
    const Sphere* shadowingSphere(Vec3 point, Vec3 toLight, float lightDistance,
                                  const Scene& scene) const {
        return tracerSteps::findShadowingSphere(point, toLight, lightDistance, scene);
    }
};

// The color seen along the ray: the light gathered on every level of mirror
// reflection, each weighted by the reflection factors met before it, with every
// step told to `observer` (see TraceObserver), the nearest hits and shadow
// rays answered by `queries` (see LiteralQueries). Reentrant; reads the scene
// only, allocates nothing.
template <class Observer, class Queries>
Color traceRay(Ray ray, const Scene& scene, Observer& observer, const Queries& queries) {
    Color result;
    float weight = 1.0f;
    int level = 0;
    for (;;) {
        observer.levelBegins(level, ray, weight);
        // Nearest hit
        const RayHit hit = queries.nearestHit(ray, scene);
        observer.nearestHit(hit);
        if (hit.kind == HitKind::None) break;

        const Vec3 d = ray.dir;
        const Vec3 point = ray.start + d * hit.distance;

        // Surface normal and material. A plane is lit on the side it is seen
        // from, so its normal is turned against the ray.
        Vec3 normal;
        Material material;
        if (hit.kind == HitKind::Sphere) {
            const Sphere& sphere = scene.spheres[hit.index];
            normal = point - sphere.center;
            material = scene.materials[sphere.materialId];
        } else {
            const Plane& plane = scene.planes[hit.index];
            normal = dot(plane.normal, d) < 0.0f ? plane.normal : -plane.normal;
            material = scene.materials[plane.materialId];
        }
        if (squaredLength(normal) == 0.0f) {
            observer.surface(point, normal, material);
            break;
        }
        normal = normalize(normal);
        observer.surface(point, normal, material);

        for (const Light& light : scene.lights) {
            // Indexes for the observer alone; the plain trace computes none.
            const int i = static_cast<int>(&light - scene.lights.data());
            const Vec3 v = light.position - point;
            if (dot(normal, v) <= 0.0f) {  // behind the surface
                observer.lightBehind(i);
                continue;
            }
            const float vv = dot(v, v);
            if (vv == 0.0f) {
                observer.lightAtPoint(i);
                continue;
            }
            const float distance = std::sqrt(vv);
            const Vec3 toLight = v * (1.0f / distance);

            // Shadow test
            const Sphere* blocker = queries.shadowingSphere(point, toLight, distance, scene);
            observer.shadowRay(
                i, toLight, distance,
                blocker ? static_cast<int>(blocker - scene.spheres.data()) : -1);
            if (blocker || !Queries::kColour) continue;

            // Lambert
            const float lambert = dot(normal, toLight);
            const Color diffuse = light.intensity * (lambert * weight) * material.diffuse;
            result += diffuse;
            observer.diffuse(i, lambert, diffuse);

            // Blinn-Phong, with the half vector between the light and the viewer
            const Vec3 half = toLight - d;
            const float hh = dot(half, half);
            if (hh == 0.0f) {
                observer.halfVectorZero(i);
                continue;
            }
            const float blinn =
                std::max(dot(normal, toLight) - dot(normal, d), 0.0f) * (1.0f / std::sqrt(hh));
            const float blinnPower = exactPow(blinn, material.power);
            const Color specular = material.specular * (blinnPower * weight) * light.intensity;
            result += specular;
            observer.specular(i, blinn, blinnPower, specular);
        }

        // Mirror the ray
        weight = weight * material.reflection;
        ray.start = point;
        ray.dir = mirror(d, normal);
        observer.reflected(weight, ray);
        ++level;
        if (weight <= 0.0f || level == kMaxTraceLevels) break;
    }
    observer.traceEnds(result);
    return result;
}

// The trace of the definition: every query answered in order.
template <class Observer>
Color traceRay(Ray ray, const Scene& scene, Observer& observer) {
    return traceRay(ray, scene, observer, LiteralQueries{});
}

// The plain trace, which observes nothing: compiled once, in tracer.cpp, as a
// function of its own, so that the frame's row loop calls it as it always has
// (inlined there, it leaves the compiler less room for the trace's registers).
extern template Color traceRay<TraceObserver>(Ray ray, const Scene& scene,
                                              TraceObserver& observer);

inline Color traceRay(Ray ray, const Scene& scene) {
    TraceObserver nobody;
    return traceRay(ray, scene, nobody);
}
