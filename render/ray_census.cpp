/*
 * Tallies a frame's rays row by row, each row with its own counter, through the literal queries.
 */
#include "render/ray_census.h"

RayCensus countRowRays(const Scene& scene, int width, int y, int firstColumn) {
    return countRowRaysWith(scene, LiteralQueries{}, width, y, firstColumn);
}

RayCensus countRays(const Scene& scene, int width, int height) {
    RayCensus census;
    // Zero or negative height leaves all counts zero.
    for (int y = 0; y < height; ++y) {
        const RayCensus row = countRowRays(scene, width, y);
        census.primary += row.primary;
        census.mirror += row.mirror;
        census.shadow += row.shadow;
    }
    return census;
}
