#include "bench/parallel_ray_census.h"

#include <cstdint>

RayCensus countRaysInParallel(const Scene& scene, int width, int height) {
    uint64_t primary = 0, mirror = 0, shadow = 0;
    // Rows cost very differently (a row of sky against a row of mirrors).
#pragma omp parallel for schedule(dynamic) reduction(+ : primary, mirror, shadow)
    for (int y = 0; y < height; ++y) {
        const RayCensus row = countRowRays(scene, width, y);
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
