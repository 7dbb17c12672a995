#pragma once

#include <cstdint>

#include "render/scene_view.h"

// One image row through the packet kernels, for each instruction set that this
// build has. Row y of `width` pixels, written to `row`.
void renderRowSse2(const SceneView& scene, uint32_t* row, int y, int width);
void renderRowAvx2(const SceneView& scene, uint32_t* row, int y, int width);
