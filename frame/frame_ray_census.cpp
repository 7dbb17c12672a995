#include "frame/frame_ray_census.h"

#include <omp.h>

#include <cstdint>

#include "frame/frame_renderer.h"
#include "render/packet/prepared_scene.h"
#include "render/packet/single_ray_queries.h"
#include "render/tracer.h"

namespace {

// The wide index from as few spheres as the binary index takes, so that every
// scene with an index has it.
const SingleRayChoice kCensusIndex{kSpheresForHierarchy, 0, 0};

using NearestSphere = void (*)(const SceneView&, const float[3], const float[3], float&, int&);

// traceRay's questions answered for the census, with the literal loops'
// answers where they decide a step that it counts:
// - a nearest hit: where the scene has an index, the nearest sphere of the
//   single-ray walk (single_ray_tracer.h), which is the literal loop's least
//   (distance, index) pair (outliers tested one by one beside the index, a ray
//   outside both direction classes through every sphere in order), then the
//   planes in order; the literal loops without one;
// - a shadow ray: not traced. The trace forms no colour (kColour), and what a
//   shadow ray meets decides nothing else: the next level's ray and weight
//   come from the hit, its surface and its material, and every light in front
//   of the surface gets its shadow ray whatever the others meet.
struct CensusQueries {
    static constexpr bool kColour = false;
    const Scene& scene;
    const SceneView& view;
    NearestSphere nearestSphere;  // null: no index

    RayHit nearestHit(const Ray& ray, const Scene&) const {
        if (nearestSphere == nullptr) return tracerSteps::findNearestHit(ray, scene);
        const float start[3] = {ray.start.x, ray.start.y, ray.start.z};
        const float dir[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
        float distance;
        int index;
        nearestSphere(view, start, dir, distance, index);
        RayHit hit;
        if (index >= 0) hit = {HitKind::Sphere, index, distance};
        tracerSteps::findNearerPlane(ray, scene, hit);
        return hit;
    }
    const Sphere* shadowingSphere(Vec3, Vec3, float, const Scene&) const { return nullptr; }
};

NearestSphere nearestSphereOf(const SceneView& view) {
#ifdef ORBSHADE_X86_SIMD
    if (view.wideNodeCount == 0) return nullptr;
    return bestSimdLevel() == SimdLevel::Avx2 ? avx2::nearestSphere : sse2::nearestSphere;
#else
    (void)view;
    return nullptr;
#endif
}

}  // namespace

RayCensus countFrameRays(const Scene& scene, int width, int height, int originX, int originY,
                         int threads) {
    PreparedScene prepared;
    prepareScene(scene, prepared, kCensusIndex);
    const CensusQueries queries{scene, prepared.view, nearestSphereOf(prepared.view)};
    uint64_t primary = 0, mirror = 0, shadow = 0;
    // Rows cost very differently (a row of sky against a row of mirrors).
#pragma omp parallel for num_threads(threads > 0 ? threads : omp_get_max_threads()) \
    schedule(dynamic) reduction(+ : primary, mirror, shadow)
    for (int y = 0; y < height; ++y) {
        const RayCensus row = countRowRaysWith(scene, queries, width, originY + y, originX);
        primary += row.primary;
        mirror += row.mirror;
        shadow += row.shadow;
    }
    RayCensus census;
    census.primary = primary;
    census.mirror = mirror;
    census.shadow = shadow;
    return census;
}
