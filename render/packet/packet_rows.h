#pragma once

#include <cstdint>

#include "render/packet/scene_view.h"

// One image row through the packet kernels: row y of `width` pixels from column
// `firstColumn` of the world's pixel grid, written to `row`.
// packet_rows.cpp compiled once per instruction set, into the namespace of its
// name; avx2 runs only where the CPU has it. renderRowIndexed is its form for
// scenes whose primary rays take the sphere index (packet_rows_indexed.cpp),
// which renderRow calls for them.
namespace sse2 {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
void renderRowIndexed(const SceneView& scene, uint32_t* row, int y, int width,
                      int firstColumn);
}  // namespace sse2
namespace avx2 {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
void renderRowIndexed(const SceneView& scene, uint32_t* row, int y, int width,
                      int firstColumn);
}  // namespace avx2
