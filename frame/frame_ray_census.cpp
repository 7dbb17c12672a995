#include "frame/frame_ray_census.h"

#include <omp.h>

#include <cstdint>

RayCensus countFrameRays(const Scene& scene, int width, int height, int originX, int originY,
                         int threads) {
    uint64_t primary = 0, mirror = 0, shadow = 0;
    // Rows cost very differently (a row of sky against a row of mirrors).
#pragma omp parallel for num_threads(threads > 0 ? threads : omp_get_max_threads()) \
    schedule(dynamic) reduction(+ : primary, mirror, shadow)
    for (int y = 0; y < height; ++y) {
        const RayCensus row = countRowRays(scene, width, originY + y, originX);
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
