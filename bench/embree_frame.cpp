#include "bench/embree_frame.h"

#include <cstddef>
#include <cstdint>

#include "render/literal_row.h"
#include "render/tracer.h"

// The steps of traceRay, with the sphere queries handed to Embree. traceRay
// itself cannot take other queries, so its surface, light and mirror steps are
// written out here in its order of operations; the benchmark's image check holds
// them to its bytes.

namespace {

constexpr int kPacketLanes = 8;
constexpr int kPacketPixels = kPacketLanes / 2;  // both sample columns of each

// One sample's trace between levels.
struct Trace {
    Ray ray;
    float weight = 1.0f;
    int level = 0;
    Color result;
    bool done = false;
};

struct Surface {
    Vec3 point;
    Vec3 normal;  // unit length
    const Material* material = nullptr;
};

// Nearest plane: every plane in order after the spheres, as findNearestHit.
void nearestPlane(const Scene& scene, const Ray& ray, RayHit& hit) {
    for (int i = 0; i < static_cast<int>(scene.planes.size()); ++i) {
        const Plane& plane = scene.planes[i];
        const float den = dot(plane.normal, ray.dir);
        if (den == 0.0f) continue;  // parallel to the plane
        const float t = dot(plane.normal, plane.center - ray.start) / den;
        if (t > kMinHitDistance && t < hit.distance) hit = {HitKind::Plane, i, t};
    }
}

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
void addLight(Trace& trace, const Light& light, const Surface& surface, Vec3 toLight) {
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

// Mirror the ray: the next level, unless the weight or the level count ends it.
void mirrorRay(Trace& trace, const Surface& surface) {
    trace.weight = trace.weight * surface.material->reflection;
    const Vec3 d = trace.ray.dir;
    trace.ray.start = surface.point;
    trace.ray.dir = mirror(d, surface.normal);
    ++trace.level;
    if (trace.weight <= 0.0f || trace.level == kMaxTraceLevels) trace.done = true;
}

void countLevel(const Trace& trace, RayCensus& census) {
    if (trace.level == 0)
        ++census.primary;
    else
        ++census.mirror;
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

template <class Ray8>
void setLane(Ray8& r, int i, Vec3 start, Vec3 dir, float tfar) {
    r.org_x[i] = start.x;
    r.org_y[i] = start.y;
    r.org_z[i] = start.z;
    r.tnear[i] = 0.0f;
    r.dir_x[i] = dir.x;
    r.dir_y[i] = dir.y;
    r.dir_z[i] = dir.z;
    r.time[i] = 0.0f;
    r.tfar[i] = tfar;
    r.mask[i] = ~0u;
    r.id[i] = static_cast<unsigned>(i);
    r.flags[i] = 0;
}

RTCIntersectContext intersectContext(RTCIntersectContextFlags flags) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = flags;
    return context;
}

// One ray at a time, from the trace's level to its end.
void traceSingle(const EmbreeScene& embree, Trace& trace, RayCensus& census) {
    const Scene& scene = embree.scene();
    RTCIntersectContext context = intersectContext(RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT);
    while (!trace.done) {
        countLevel(trace, census);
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
        nearestPlane(scene, trace.ray, hit);
        Surface surface;
        if (hit.kind == HitKind::None || !surfaceAt(scene, trace.ray, hit, surface)) break;

        for (const Light& light : scene.lights) {
            Vec3 toLight;
            float distance = 0.0f;
            if (!shadowRayToward(light, surface, toLight, distance)) continue;
            // Shadow test
            ++census.shadow;
            RTCRay shadow;
            setRay(shadow, surface.point, toLight, distance);
            rtcOccluded1(embree.handle(), &context, &shadow);
            if (shadow.tfar < 0.0f) continue;
            addLight(trace, light, surface, toLight);
        }
        mirrorRay(trace, surface);
    }
    trace.done = true;
}

// One level of eight traces in packets: the nearest hits, then the shadow rays
// toward each light in turn.
void tracePacketLevel(const EmbreeScene& embree, Trace* lanes, RTCIntersectContextFlags flags,
                      RayCensus& census) {
    const Scene& scene = embree.scene();
    RTCIntersectContext context = intersectContext(flags);
    alignas(32) int valid[kPacketLanes];
    alignas(32) RTCRayHit8 query;
    bool any = false;
    for (int i = 0; i < kPacketLanes; ++i) {
        valid[i] = lanes[i].done ? 0 : -1;
        if (lanes[i].done) continue;
        any = true;
        countLevel(lanes[i], census);
        setLane(query.ray, i, lanes[i].ray.start, lanes[i].ray.dir, kMaxHitDistance);
        query.hit.geomID[i] = RTC_INVALID_GEOMETRY_ID;
        query.hit.primID[i] = RTC_INVALID_GEOMETRY_ID;
        query.hit.instID[0][i] = RTC_INVALID_GEOMETRY_ID;
    }
    if (!any) return;
    // Nearest hit
    rtcIntersect8(valid, embree.handle(), &context, &query);
    Surface surfaces[kPacketLanes];
    for (int i = 0; i < kPacketLanes; ++i) {
        if (!valid[i]) continue;
        RayHit hit;
        if (query.hit.geomID[i] != RTC_INVALID_GEOMETRY_ID)
            hit = {HitKind::Sphere, static_cast<int>(query.hit.primID[i]), query.ray.tfar[i]};
        nearestPlane(scene, lanes[i].ray, hit);
        if (hit.kind == HitKind::None || !surfaceAt(scene, lanes[i].ray, hit, surfaces[i])) {
            lanes[i].done = true;
            valid[i] = 0;
        }
    }

    context.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    for (const Light& light : scene.lights) {
        alignas(32) int shadowValid[kPacketLanes];
        alignas(32) RTCRay8 shadow;
        Vec3 toLight[kPacketLanes];
        bool anyShadow = false;
        for (int i = 0; i < kPacketLanes; ++i) {
            float distance = 0.0f;
            shadowValid[i] =
                valid[i] && shadowRayToward(light, surfaces[i], toLight[i], distance) ? -1 : 0;
            if (!shadowValid[i]) continue;
            anyShadow = true;
            ++census.shadow;
            setLane(shadow, i, surfaces[i].point, toLight[i], distance);
        }
        if (!anyShadow) continue;
        // Shadow test
        rtcOccluded8(shadowValid, embree.handle(), &context, &shadow);
        for (int i = 0; i < kPacketLanes; ++i)
            if (shadowValid[i] && !(shadow.tfar[i] < 0.0f))
                addLight(lanes[i], light, surfaces[i], toLight[i]);
    }
    for (int i = 0; i < kPacketLanes; ++i)
        if (valid[i]) mirrorRay(lanes[i], surfaces[i]);
}

bool anyActive(const Trace* lanes) {
    for (int i = 0; i < kPacketLanes; ++i)
        if (!lanes[i].done) return true;
    return false;
}

void tracePacket(const EmbreeScene& embree, Trace* lanes, EmbreeWay way, RayCensus& census) {
    tracePacketLevel(embree, lanes, RTC_INTERSECT_CONTEXT_FLAG_COHERENT, census);
    if (way == EmbreeWay::Hybrid) {
        for (int i = 0; i < kPacketLanes; ++i)
            if (!lanes[i].done) traceSingle(embree, lanes[i], census);
        return;
    }
    while (anyActive(lanes))
        tracePacketLevel(embree, lanes, RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT, census);
}

Trace primaryTrace(float sx, float sy) {
    Trace trace;
    trace.ray = {{sx, sy, kCameraPlaneZ}, kPrimaryDirection};
    return trace;
}

// Row y, every sample on its own, in the literal order of samples.
void renderRowSingle(const EmbreeScene& embree, Pixel* row, int y, int width,
                     RayCensus& census) {
    const float sy[2] = {static_cast<float>(y), static_cast<float>(y) + kSampleStep};
    for (int x = 0; x < width; ++x) {
        const float sx[2] = {static_cast<float>(x), static_cast<float>(x) + kSampleStep};
        ExposureSum sum;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                Trace trace = primaryTrace(sx[i], sy[j]);
                traceSingle(embree, trace, census);
                sum.add(trace.result);
            }
        row[x] = sum.pack();
    }
}

// Row y in packets: for each 4 pixels, one packet per sample row, lane 2p + i
// holding sample column i of pixel p.
void renderRowPackets(const EmbreeScene& embree, Pixel* row, int y, int width, EmbreeWay way,
                      RayCensus& census) {
    const float sy[2] = {static_cast<float>(y), static_cast<float>(y) + kSampleStep};
    for (int x0 = 0; x0 < width; x0 += kPacketPixels) {
        Trace lanes[2][kPacketLanes];
        for (int j = 0; j < 2; ++j) {
            for (int p = 0; p < kPacketPixels; ++p) {
                const float sx = static_cast<float>(x0 + p);
                lanes[j][2 * p] = primaryTrace(sx, sy[j]);
                lanes[j][2 * p + 1] = primaryTrace(sx + kSampleStep, sy[j]);
                if (x0 + p >= width) lanes[j][2 * p].done = lanes[j][2 * p + 1].done = true;
            }
            tracePacket(embree, lanes[j], way, census);
        }
        for (int p = 0; p < kPacketPixels && x0 + p < width; ++p) {
            ExposureSum sum;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) sum.add(lanes[j][2 * p + i].result);
            row[x0 + p] = sum.pack();
        }
    }
}

}  // namespace

const char* embreeWayName(EmbreeWay way) {
    switch (way) {
        case EmbreeWay::Packet8:
            return "embree-packet8";
        case EmbreeWay::Hybrid:
            return "embree-hybrid";
        case EmbreeWay::Single:
            break;
    }
    return "embree-single";
}

RayCensus renderFrameEmbree(const EmbreeScene& embree, Pixel* pixels, EmbreeWay way,
                            int threads) {
    const Scene& scene = embree.scene();
    const int width = scene.width;
    const int height = scene.height;
    uint64_t primary = 0, mirror = 0, shadow = 0;
    if (width <= 0 || height <= 0) return {};
#pragma omp parallel for num_threads(threads) schedule(static) \
    reduction(+ : primary, mirror, shadow)
    for (int y = 0; y < height; ++y) {
        Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
        RayCensus census;
        if (way == EmbreeWay::Single)
            renderRowSingle(embree, row, y, width, census);
        else
            renderRowPackets(embree, row, y, width, way, census);
        primary += census.primary;
        mirror += census.mirror;
        shadow += census.shadow;
    }
    RayCensus census;
    census.primary = primary;
    census.mirror = mirror;
    census.shadow = shadow;
    return census;
}
