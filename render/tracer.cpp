#include "render/tracer.h"

#include <algorithm>
#include <cmath>

#include "math/exact_math.h"

namespace {

enum class HitKind { None, Sphere, Plane };

struct Hit {
    HitKind kind = HitKind::None;
    int index = 0;
    float distance = kMaxHitDistance;
};

// Where the line start + t * dir (dir of unit length) meets the sphere: the
// near and the far root, or false when it passes the sphere by.
bool intersectSphere(const Sphere& sphere, Vec3 start, Vec3 dir, float& near, float& far) {
    const Vec3 oc = sphere.center - start;
    const float b = dot(oc, dir);
    const float disc = b * b - dot(oc, oc) + sphere.size * sphere.size;
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    near = b - root;
    far = b + root;
    return true;
}

Hit findNearestHit(const Ray& ray, const Scene& scene) {
    Hit hit;
    for (int i = 0; i < static_cast<int>(scene.spheres.size()); ++i) {
        float t0 = 0.0f, t1 = 0.0f;
        if (!intersectSphere(scene.spheres[i], ray.start, ray.dir, t0, t1)) continue;
        // The far root counts only when the near one is too close: the ray
        // starts inside the sphere or on its near surface.
        if (t0 > kMinHitDistance && t0 < hit.distance) hit = {HitKind::Sphere, i, t0};
        if (t1 > kMinHitDistance && t1 < hit.distance) hit = {HitKind::Sphere, i, t1};
    }
    for (int i = 0; i < static_cast<int>(scene.planes.size()); ++i) {
        const Plane& plane = scene.planes[i];
        const float den = dot(plane.normal, ray.dir);
        if (den == 0.0f) continue;  // parallel to the plane
        const float t = dot(plane.normal, plane.center - ray.start) / den;
        if (t > kMinHitDistance && t < hit.distance) hit = {HitKind::Plane, i, t};
    }
    return hit;
}

// Planes cast no shadows; the first sphere between the point and the light ends
// the test.
bool isShadowed(Vec3 point, Vec3 toLight, float lightDistance, const Scene& scene) {
    for (const Sphere& sphere : scene.spheres) {
        float t0 = 0.0f, t1 = 0.0f;
        if (!intersectSphere(sphere, point, toLight, t0, t1)) continue;
        if ((t0 > kMinHitDistance && t0 < lightDistance) ||
            (t1 > kMinHitDistance && t1 < lightDistance))
            return true;
    }
    return false;
}

}  // namespace

Color traceRay(Ray ray, const Scene& scene) {
    Color result;
    float weight = 1.0f;
    int level = 0;
    for (;;) {
        const Hit hit = findNearestHit(ray, scene);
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
        if (squaredLength(normal) == 0.0f) break;
        normal = normalize(normal);

        for (const Light& light : scene.lights) {
            const Vec3 v = light.position - point;
            if (dot(normal, v) <= 0.0f) continue;  // behind the surface
            const float vv = dot(v, v);
            if (vv == 0.0f) continue;
            const float distance = std::sqrt(vv);
            const Vec3 toLight = v * (1.0f / distance);
            if (isShadowed(point, toLight, distance, scene)) continue;

            // Lambert
            const float lambert = dot(normal, toLight);
            result += light.intensity * (lambert * weight) * material.diffuse;

            // Blinn-Phong, with the half vector between the light and the viewer
            const Vec3 half = toLight - d;
            const float hh = dot(half, half);
            if (hh == 0.0f) continue;
            const float blinn =
                std::max(dot(normal, toLight) - dot(normal, d), 0.0f) * (1.0f / std::sqrt(hh));
            result += material.specular * (exactPow(blinn, material.power) * weight) *
                      light.intensity;
        }

        // Mirror the ray
        weight = weight * material.reflection;
        ray.start = point;
        ray.dir = mirror(d, normal);
        ++level;
        if (weight <= 0.0f || level == kMaxTraceLevels) break;
    }
    return result;
}
