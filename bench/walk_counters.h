#pragma once

#include <cstdio>
#include <string>

#include "frame/frame_renderer.h"
#include "render/packet/walk_counters.h"
#include "render/scene.h"

// The walk counters of one frame of `scene` at `level` (sse2 or avx2), traced
// by the counting copy of the row kernels over `threads` threads, each thread
// counting into its own counters, summed at the end.
WalkCounters countFrameWalks(const Scene& scene, SimdLevel level, int threads);

// The counters as a Markdown table, one line per ray kind and level that has
// rays: how many, where the work of each goes, how full the packets are, and
// its share of the frame's box and sphere tests (a packet's per live lane).
void printWalkCounters(std::FILE* out, const std::string& name, const Scene& scene,
                       const WalkCounters& counters);
