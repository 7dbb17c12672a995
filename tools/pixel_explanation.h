#pragma once

#include <cstdio>

#include "render/scene.h"
#include "render/tone_map.h"

// Prints to `out` how the pixel at column x, row y of the scene's image comes
// about: each sample traced by the literal tracer with every step (per level the
// object hit, the surface, each light and its shadow ray, the Lambert and
// Blinn-Phong terms, the reflection weight), then each sample's color, the
// exposure sums and the bytes. Returns the pixel, which is the image's. Numbers
// are printed so that they read back as the same floats.
Pixel explainPixel(std::FILE* out, const Scene& scene, int x, int y);
