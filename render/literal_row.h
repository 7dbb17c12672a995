#pragma once

#include "render/scene.h"
#include "render/tone_map.h"

// The camera: pixel (x, y) is sampled at (x, y), (x + 0.5, y), (x, y + 0.5),
// (x + 0.5, y + 0.5), in that order, by rays from the plane z = kCameraPlaneZ
// along (0, 0, 1).
constexpr float kSampleStep = 0.5f;
constexpr float kCameraPlaneZ = -1000.0f;
constexpr Vec3 kPrimaryDirection{0.0f, 0.0f, 1.0f};

// Row y of the image, `width` pixels, one traceRay per sample: the definition
// that the packet rows must equal byte for byte. The row's first pixel is
// column `firstColumn` of the world's pixel grid.
void renderRowLiteral(const Scene& scene, Pixel* row, int y, int width, int firstColumn = 0);
