#pragma once

#include "render/ray_census.h"
#include "render/scene.h"

// countRays over the rows of a width x height frame from the world's pixel at
// (originX, originY), in parallel on `threads` threads (0: as many as there
// are cores): the same counts (the same observer of the same literal trace,
// summed per row), in the time of a literal frame on those threads rather than
// on one. 30000 spheres at 640 x 480 take about 800 s of core time.
RayCensus countFrameRays(const Scene& scene, int width, int height, int originX = 0,
                         int originY = 0, int threads = 0);
