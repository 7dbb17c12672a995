#pragma once

#include <string>
#include <vector>

#include "render/scene.h"

// The scenes that both frame benchmarks time, named SCENE/WxH: the sample scenes
// (the default scene also at 1920 x 1080), then spheres-N, the sphere-count series
// (spheres-3000 is the dense scene). A sample scene that cannot be loaded is left
// out.
struct BenchScene {
    std::string name;
    Scene scene;
};

std::vector<BenchScene> benchScenes();

std::string seriesName(int count);  // spheres-N
