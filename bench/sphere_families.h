#pragma once

#include <cstdint>
#include <vector>

#include "render/scene.h"

// Seeded scenes of many reflective spheres for the benchmarks. Every value is a
// short binary fraction (a multiple of 1/64), so that a scene written as a scene
// file loads back bit for bit.

// The box that the spheres' centers fill: the 640 x 480 view, z from 0 to 400,
// in front of a wall at z = 400.
constexpr float kDenseBoxWidth = 640.0f;
constexpr float kDenseBoxHeight = 480.0f;
constexpr float kDenseBoxDepth = 400.0f;
constexpr float kDenseSmallestSize = 3.0f;
constexpr float kDenseLargestSize = 14.0f;
// The dense scene: the family's member of this many spheres.
constexpr int kDenseSceneSpheres = 3000;

// The dense reflective family: `count` spheres of sizes 3 to 14 (each times
// `sizeScale`) over the box, six materials reflecting 0.2 to 0.6, a light beside
// the view and one far away (longer shadow rays than any nearest-hit search), and
// the wall. The same seed gives the same positions in the same order at every
// count and scale.
Scene denseSpheresScene(int count, float sizeScale = 1.0f, uint32_t seed = 1);

// The sphere-count series: `count` spheres over the same box, their sizes scaled
// so that they fill the same share of its volume as the dense scene does (about
// 9 %); the member of 3000 spheres is the dense scene.
Scene sphereSeriesScene(int count, uint32_t seed = 1);
float sphereSeriesSizeScale(int count, uint32_t seed = 1);
const std::vector<int>& sphereSeriesCounts();  // 3, 30, 300, 3000, 30000
