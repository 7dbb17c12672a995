#pragma once

#include <cstdint>

#include "render/literal_row.h"
#include "render/scene.h"
#include "render/tracer.h"

// How many rays of each kind one frame of the literal tracer traces.
struct RayCensus {
    uint64_t primary = 0;  // one per sample
    uint64_t mirror = 0;   // mirrored rays whose nearest hit is searched
    uint64_t shadow = 0;   // shadow rays toward lights in front of a surface

    uint64_t total() const { return primary + mirror + shadow; }
};

// Counts the rays of a width x height frame of `scene` (its own size ignored)
// by tracing every sample with traceRay, as the literal frame renders it. Takes
// as long as a literal frame on one thread.
RayCensus countRays(const Scene& scene, int width, int height);

// The rays of row y alone, so that rows can be counted apart (in parallel) and
// summed; its pixels from column `firstColumn` of the world's grid on.
RayCensus countRowRays(const Scene& scene, int width, int y, int firstColumn = 0);

// The observer that counts: a primary ray where level 0 begins, a mirror ray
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

// countRowRays with the trace's nearest hits and shadow rays answered by
// `queries` (LiteralQueries for countRowRays).
template <class Queries>
RayCensus countRowRaysWith(const Scene& scene, const Queries& queries, int width, int y,
                           int firstColumn) {
    RayCounter counter;
    for (int x = 0; x < width; ++x)
        samplePixelTraced(firstColumn + x, y, [&](const Ray& ray) {
            return traceRay(ray, scene, counter, queries);
        });
    return counter.census;
}
