#pragma once

#include <cstdint>

#include "render/scene.h"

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
