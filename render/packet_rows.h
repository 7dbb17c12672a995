#pragma once

#include <cstdint>

#include "render/scene_view.h"

// One image row through the packet kernels, for each instruction set that this
// build has. Row y of `width` pixels, written to `row`.
void renderRowSse2(const SceneView& scene, uint32_t* row, int y, int width);
void renderRowAvx2(const SceneView& scene, uint32_t* row, int y, int width);

// The vector exp and pow on whole arrays, for the tests that hold them to the
// scalar forms bit for bit.
void expArraySse2(const float* x, float* out, int count);
void powArraySse2(const float* x, const float* y, float* out, int count);
void expArrayAvx2(const float* x, float* out, int count);
void powArrayAvx2(const float* x, const float* y, float* out, int count);
// x^e for one integer exponent, 1 <= |e| <= 1024 (a material's power).
void powIntegerArraySse2(const float* x, float e, float* out, int count);
void powIntegerArrayAvx2(const float* x, float e, float* out, int count);
// The packet kernels' byte of each channel sum, for the same tests.
void sumBytesSse2(const float* sums, uint32_t* bytes, int count);
void sumBytesAvx2(const float* sums, uint32_t* bytes, int count);
