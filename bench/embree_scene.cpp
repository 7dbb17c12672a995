/*
 * Puts a scene's spheres into an Embree BVH whose primitives are handled by callbacks. The
 * constructor creates the geometry on a shared device and registers the address of boxes_; build
 * fills boxes_ and commits; Embree then hands that address back to the bounds callback during the
 * commit and to the intersect and occluded callbacks during queries. So build must run before a
 * query, and again once the spheres change or their vector reallocates, since boxes_ points into
 * the scene's own storage.
 */
#include "bench/embree_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "render/packet/box_padding.h"
#include "render/tracer.h"

namespace {

void reportError(void*, RTCError code, const char* message) {
    std::fprintf(stderr, "embree_benchmark: Embree error %d: %s\n", static_cast<int>(code),
                 message ? message : "");
}

// Kept to the end of the program, with its threads.
RTCDevice sharedDevice() {
    // Initialized once, by the first caller, even with several threads. A null device is kept too,
    // so a failed start is not tried again.
    static const RTCDevice device = [] {
        const RTCDevice made = rtcNewDevice(nullptr);
        if (made)
            rtcSetDeviceErrorFunction(made, reportError, nullptr);
        else
            reportError(nullptr, rtcGetDeviceError(nullptr), "cannot create a device");
        return made;
    }();
    return device;
}

void sphereBounds(const RTCBoundsFunctionArguments* args) {
    const auto& boxes = *static_cast<const EmbreeScene::Boxes*>(args->geometryUserPtr);
    const Sphere& s = boxes.spheres[args->primID];
    // A negative size would swap the lower and upper bounds without fabs. Size -2 with padding 0.5
    // gives r = 2.5, so a center.x of 5 spans 2.5 to 7.5.
    float r = std::fabs(s.size);
    if (boxes.padding) r = r + boxes.padding[args->primID];
    RTCBounds& box = *args->bounds_o;
    box.lower_x = s.center.x - r;
    box.lower_y = s.center.y - r;
    box.lower_z = s.center.z - r;
    box.upper_x = s.center.x + r;
    box.upper_y = s.center.y + r;
    box.upper_z = s.center.z + r;
}

Vec3 rayStart(RTCRayN* rays, unsigned n, unsigned i) {
    return {RTCRayN_org_x(rays, n, i), RTCRayN_org_y(rays, n, i), RTCRayN_org_z(rays, n, i)};
}

Vec3 rayDir(RTCRayN* rays, unsigned n, unsigned i) {
    return {RTCRayN_dir_x(rays, n, i), RTCRayN_dir_y(rays, n, i), RTCRayN_dir_z(rays, n, i)};
}

const Sphere& sphereOf(void* geometryUserPtr, unsigned primID) {
    return static_cast<const EmbreeScene::Boxes*>(geometryUserPtr)->spheres[primID];
}

void intersectSphere(const RTCIntersectFunctionNArguments* args) {
    const Sphere& sphere = sphereOf(args->geometryUserPtr, args->primID);
    const unsigned n = args->N;
    RTCRayN* rays = RTCRayHitN_RayN(args->rayhit, n);
    RTCHitN* hits = RTCRayHitN_HitN(args->rayhit, n);
    for (unsigned i = 0; i < n; ++i) {
        // Lanes with valid 0 are not part of the query, and their ray and hit must stay untouched.
        if (!args->valid[i]) continue;
        float t0 = 0.0f, t1 = 0.0f;
        if (!tracerSteps::intersectSphere(sphere, rayStart(rays, n, i), rayDir(rays, n, i), t0,
                                          t1))
            continue;
        // The root that findNearestHit would take from this sphere: the far one
        // only when the near one is too close.
        const float t = t0 > kMinHitDistance ? t0 : t1;
        // Written as a negation so that a NaN root is rejected as well.
        if (!(t > kMinHitDistance)) continue;
        float& nearest = RTCRayN_tfar(rays, n, i);
        unsigned& geomID = RTCHitN_geomID(hits, n, i);
        unsigned& primID = RTCHitN_primID(hits, n, i);
        // If sphere 7 was accepted at 3.5, sphere 2 at 3.5 replaces it and sphere 9 does not.
        const bool tieToLower =
            t == nearest && geomID != RTC_INVALID_GEOMETRY_ID && args->primID < primID;
        if (!(t < nearest) && !tieToLower) continue;
        // Writes through the reference into the ray, so the shorter tfar also lets Embree skip
        // boxes farther away.
        nearest = t;
        geomID = args->geomID;
        primID = args->primID;
        RTCHitN_instID(hits, n, i, 0) = args->context->instID[0];
    }
}

void occludedBySphere(const RTCOccludedFunctionNArguments* args) {
    const Sphere& sphere = sphereOf(args->geometryUserPtr, args->primID);
    const unsigned n = args->N;
    RTCRayN* rays = args->ray;
    for (unsigned i = 0; i < n; ++i) {
        if (!args->valid[i]) continue;
        float t0 = 0.0f, t1 = 0.0f;
        if (!tracerSteps::intersectSphere(sphere, rayStart(rays, n, i), rayDir(rays, n, i), t0,
                                          t1))
            continue;
        float& limit = RTCRayN_tfar(rays, n, i);
        // The far root matters for a start inside the sphere: t0 = -1, t1 = 3 and a limit of 5
        // block by the second test.
        if ((t0 > kMinHitDistance && t0 < limit) || (t1 > kMinHitDistance && t1 < limit))
            limit = -std::numeric_limits<float>::infinity();
    }
}

}  // namespace

EmbreeScene::EmbreeScene(SphereBoxes boxes) : kind_(boxes) {
    const RTCDevice device = sharedDevice();
    if (!device) return;
    scene_ = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
    spheres_ = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_USER);
    rtcSetGeometryBuildQuality(spheres_, RTC_BUILD_QUALITY_HIGH);
    // Embree keeps this address across builds, so the object must stay where it is; the deleted
    // copy operations see to that.
    rtcSetGeometryUserData(spheres_, &boxes_);
    rtcSetGeometryBoundsFunction(spheres_, sphereBounds, nullptr);
    rtcSetGeometryIntersectFunction(spheres_, intersectSphere);
    rtcSetGeometryOccludedFunction(spheres_, occludedBySphere);
    rtcAttachGeometry(scene_, spheres_);
}

EmbreeScene::~EmbreeScene() {
    if (spheres_) rtcReleaseGeometry(spheres_);
    if (scene_) rtcReleaseScene(scene_);
}

void EmbreeScene::build(const Scene& scene) {
    // Set before the early return, so scene() works even when Embree did not start.
    source_ = &scene;
    if (!scene_) return;
    boxes_.spheres = scene.spheres.data();
    boxes_.padding = nullptr;
    if (kind_ == SphereBoxes::Padded) {
        // The farthest reach of the spheres from the origin along an axis: a center of (-4, 1, 0)
        // with size 2 gives 6. Each padding depends on it, hence a full pass before the second
        // loop.
        double largestCoordinate = 0.0;
        for (const Sphere& s : scene.spheres) {
            const double r = std::fabs(s.size);
            for (const float c : {s.center.x, s.center.y, s.center.z})
                largestCoordinate = std::max(largestCoordinate, std::fabs(c) + r);
        }
        // Resized before data() is taken below, as growing may move the storage.
        padding_.resize(scene.spheres.size());
        for (size_t i = 0; i < scene.spheres.size(); ++i) {
            const double r = std::fabs(scene.spheres[i].size);
            padding_[i] = boxPadding(kUnitRays, r, r, largestCoordinate);
        }
        boxes_.padding = padding_.data();
    }
    // The order matters: the count, then the geometry's commit, then the scene's, which builds the
    // BVH from the committed geometry.
    rtcSetGeometryUserPrimitiveCount(spheres_, static_cast<unsigned>(scene.spheres.size()));
    rtcCommitGeometry(spheres_);
    rtcCommitScene(scene_);
}
