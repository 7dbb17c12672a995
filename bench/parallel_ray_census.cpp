#include "bench/parallel_ray_census.h"

#include <cstdint>

#include "render/literal_row.h"
#include "render/tracer.h"

namespace {

// Counts as countRays does: a primary ray where level 0 begins, a mirror ray
// where a later level begins, a shadow ray for every light tested.
struct RayCounter : TraceObserver {
    RayCensus census;

    void levelBegins(int level, const Ray&, float) {
        if (level == 0)
            ++census.primary;
        else
            ++census.mirror;
    }
    void shadowRay(int, Vec3, float, int) { ++census.shadow; }
};

}  // namespace

RayCensus countRaysInParallel(const Scene& scene, int width, int height) {
    uint64_t primary = 0, mirror = 0, shadow = 0;
    // Rows cost very differently (a row of sky against a row of mirrors).
#pragma omp parallel for schedule(dynamic) reduction(+ : primary, mirror, shadow)
    for (int y = 0; y < height; ++y) {
        RayCounter counter;
        for (int x = 0; x < width; ++x) samplePixelLiteral(scene, x, y, counter);
        primary += counter.census.primary;
        mirror += counter.census.mirror;
        shadow += counter.census.shadow;
    }
    RayCensus census;
    census.primary = primary;
    census.mirror = mirror;
    census.shadow = shadow;
    return census;
}
