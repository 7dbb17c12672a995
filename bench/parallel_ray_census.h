#pragma once

#include "render/ray_census.h"
#include "render/scene.h"

// countRays over the rows of the frame in parallel, on every core: the same
// counts (the same observer of the same literal trace, summed per row), in the
// time of a literal frame on all cores rather than on one. The benchmark counts
// 30000 spheres, about 800 s of core time.
RayCensus countRaysInParallel(const Scene& scene, int width, int height);
