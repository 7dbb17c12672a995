#pragma once

#include <cstdint>

#include "render/packet/scene_view.h"

// One image row through the packet kernels: row y of `width` pixels, written to
// `row`; renderRowFrom starts it at column `firstColumn` instead of 0.
// packet_rows.cpp compiled once per instruction set, into the namespace of its
// name; avx2 runs only where the CPU has it.
namespace sse2 {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width);
void renderRowFrom(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
}  // namespace sse2
namespace avx2 {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width);
void renderRowFrom(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
}  // namespace avx2
