#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame/frame_ray_census.h"
#include "render/scene.h"
#include "render/tone_map.h"

// A checksum of an image's pixels: FNV-1a over each pixel's red, green and
// blue bytes, row by row. The bytes are the same on every machine, build and
// tracing level, so the checksum of a run is too: a figure that shows that a
// benchmark rendered what it should.
uint64_t imageChecksum(const Pixel* pixels, int width, int height);

// --bench's summary: the frames' times (in ms) by minimum, median and maximum,
// megapixels a second, then the rays of the last frame, rays a second at the
// median time, and the last frame's checksum.
void printBenchSummary(std::FILE* report, std::vector<double> times, int width, int height,
                       const RayCensus& lastFrameRays, uint64_t lastFrameChecksum);
