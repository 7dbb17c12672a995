#pragma once

#include <cstdint>

#include "render/packet/scene_view.h"

// renderRow of render/packet/packet_rows.h compiled with the walk counters on
// (render/packet/walk_counters.h): the same routes and the same bytes, each
// step of the walks counted into tWalkCounters. counting_rows.cpp, compiled
// once per instruction set for the benchmark alone.
namespace sse2::counting {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
}  // namespace sse2::counting
namespace avx2::counting {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
}  // namespace avx2::counting
