#include "bench/embree_single_rays.h"

#include <algorithm>
#include <cmath>

#include "render/literal_row.h"
#include "render/tracer.h"

// traceRay cannot take other queries, so its surface, light and mirror steps are
// written out here in its order of operations; embree_benchmark --check holds
// them to its bytes.

namespace {

struct Surface {
    Vec3 point;
    Vec3 normal;  // unit length
    const Material* material = nullptr;
};

// Surface normal and material; false where the normal is zero, which ends the
// trace with nothing of this level added.
bool surfaceAt(const Scene& scene, const Ray& ray, const RayHit& hit, Surface& surface) {
    const Vec3 d = ray.dir;
    surface.point = ray.start + d * hit.distance;
    Vec3 normal;
    if (hit.kind == HitKind::Sphere) {
        const Sphere& sphere = scene.spheres[hit.index];
        normal = surface.point - sphere.center;
        surface.material = &scene.materials[sphere.materialId];
    } else {
        const Plane& plane = scene.planes[hit.index];
        normal = dot(plane.normal, d) < 0.0f ? plane.normal : -plane.normal;
        surface.material = &scene.materials[plane.materialId];
    }
    if (squaredLength(normal) == 0.0f) return false;
    surface.normal = normalize(normal);
    return true;
}

// The shadow ray toward a light; false for a light behind the surface or at the
// point, which gets none.
bool shadowRayToward(const Light& light, const Surface& surface, Vec3& toLight,
                     float& distance) {
    const Vec3 v = light.position - surface.point;
    if (dot(surface.normal, v) <= 0.0f) return false;
    const float vv = dot(v, v);
    if (vv == 0.0f) return false;
    distance = std::sqrt(vv);
    toLight = v * (1.0f / distance);
    return true;
}

// What an unblocked light adds: Lambert, then Blinn-Phong.
void addLight(EmbreeTrace& trace, const Light& light, const Surface& surface, Vec3 toLight) {
    const Vec3 d = trace.ray.dir;
    const Vec3 normal = surface.normal;
    const Material& material = *surface.material;
    const float lambert = dot(normal, toLight);
    trace.result += light.intensity * (lambert * trace.weight) * material.diffuse;
    const Vec3 half = toLight - d;
    const float hh = dot(half, half);
    if (hh == 0.0f) return;
    const float blinn =
        std::max(dot(normal, toLight) - dot(normal, d), 0.0f) * (1.0f / std::sqrt(hh));
    const float blinnPower = exactPow(blinn, material.power);
    trace.result += material.specular * (blinnPower * trace.weight) * light.intensity;
}

// Embree's rays start at 0 and end at tfar; the callbacks apply kMinHitDistance
// themselves, as the literal tests do.
void setRay(RTCRay& r, Vec3 start, Vec3 dir, float tfar) {
    r.org_x = start.x;
    r.org_y = start.y;
    r.org_z = start.z;
    r.tnear = 0.0f;
    r.dir_x = dir.x;
    r.dir_y = dir.y;
    r.dir_z = dir.z;
    r.time = 0.0f;
    r.tfar = tfar;
    r.mask = ~0u;
    r.id = 0;
    r.flags = 0;
}

}  // namespace

void traceEmbreeSingle(const EmbreeScene& embree, EmbreeTrace& trace, RayCensus& census) {
    const Scene& scene = embree.scene();
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (; trace.level < kMaxTraceLevels; ++trace.level) {
        if (trace.level == 0)
            ++census.primary;
        else
            ++census.mirror;
        // Nearest hit
        RTCRayHit query;
        setRay(query.ray, trace.ray.start, trace.ray.dir, kMaxHitDistance);
        query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        query.hit.primID = RTC_INVALID_GEOMETRY_ID;
        query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(embree.handle(), &context, &query);
        RayHit hit;
        if (query.hit.geomID != RTC_INVALID_GEOMETRY_ID)
            hit = {HitKind::Sphere, static_cast<int>(query.hit.primID), query.ray.tfar};
        tracerSteps::findNearerPlane(trace.ray, scene, hit);
        Surface surface;
        if (hit.kind == HitKind::None || !surfaceAt(scene, trace.ray, hit, surface)) return;

        for (const Light& light : scene.lights) {
            Vec3 toLight;
            float distance = 0.0f;
            if (!shadowRayToward(light, surface, toLight, distance)) continue;
            // Shadow test
            ++census.shadow;
            RTCRay shadow;
            setRay(shadow, surface.point, toLight, distance);
            rtcOccluded1(embree.handle(), &context, &shadow);
            if (shadow.tfar < 0.0f) continue;  // blocked
            addLight(trace, light, surface, toLight);
        }

        // Mirror the ray
        trace.weight = trace.weight * surface.material->reflection;
        const Vec3 d = trace.ray.dir;
        trace.ray.start = surface.point;
        trace.ray.dir = mirror(d, surface.normal);
        if (trace.weight <= 0.0f) return;
    }
}

void renderRowEmbreeSingle(const EmbreeScene& embree, Pixel* row, int y, int width,
                           RayCensus& census) {
    const float sy[2] = {static_cast<float>(y), static_cast<float>(y) + kSampleStep};
    for (int x = 0; x < width; ++x) {
        const float sx[2] = {static_cast<float>(x), static_cast<float>(x) + kSampleStep};
        ExposureSum sum;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                EmbreeTrace trace;
                trace.ray = {{sx[i], sy[j], kCameraPlaneZ}, kPrimaryDirection};
                traceEmbreeSingle(embree, trace, census);
                sum.add(trace.result);
            }
        row[x] = sum.pack();
    }
}
