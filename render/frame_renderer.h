#pragma once

#include "render/scene.h"
#include "render/tone_map.h"

constexpr int kRenderThreads = 64;

// Renders scene.width x scene.height pixels, each sampled 2 x 2 times, into
// `pixels` (0x00RRGGBB, row-major, row 0 at the top, rows of scene.width pixels),
// which holds at least that many. One parallel region of `threads` threads splits
// the rows statically. Writes nothing beyond them, and nothing at all when either
// side is 0 or less. The image does not depend on the thread count.
void renderFrame(const Scene& scene, Pixel* pixels, int threads = kRenderThreads);
