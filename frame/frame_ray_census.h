#pragma once

#include "render/ray_census.h"
#include "render/scene.h"

// The counts of countRays over the rows of a width x height frame from the
// world's pixel at (originX, originY), in parallel on `threads` threads (0: as
// many as there are cores), in about the time of a fast frame: the same
// observer of the same trace, with its nearest hits found through the sphere
// index and its shadow rays counted untraced (frame_ray_census.cpp says why
// the counts are the same). countRays itself, the literal trace, takes as long
// as a literal frame: about 800 s of core time for 30000 spheres at 640 x 480.
RayCensus countFrameRays(const Scene& scene, int width, int height, int originX = 0,
                         int originY = 0, int threads = 0);
