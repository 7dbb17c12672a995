/*
 * Builds the benchmark list, sample scenes loaded from disk first and generated sphere scenes
 * after, each label taking its size from the scene itself.
 */
#include "bench/benchmark_scenes.h"

#include <cstring>

#include "bench/sphere_families.h"
#include "scenefile/scene_loader.h"

namespace {

std::string sizeName(const Scene& scene) {
    return std::to_string(scene.width) + "x" + std::to_string(scene.height);
}

}  // namespace

std::string seriesName(int count) { return "spheres-" + std::to_string(count); }

std::vector<BenchScene> benchScenes() {
    std::vector<BenchScene> scenes;
    for (const char* name : {"default", "mirror-box", "many-spheres"}) {
        // Made anew for each name, so nothing set below carries into the next load.
        Scene scene;
        const std::string file = std::string(ORBSHADE_SCENES) + "/" + name + "/scene.txt";
        if (!loadScene(scene, file.c_str())) continue;
        scenes.push_back({std::string(name) + "/" + sizeName(scene), scene});
        if (std::strcmp(name, "default") == 0) {
            // The entry just added holds its own copy and keeps its size; this one is resized
            // before sizeName reads it, giving "default/1920x1080".
            scene.width = 1920;
            scene.height = 1080;
            scenes.push_back({std::string(name) + "/" + sizeName(scene), scene});
        }
    }
    for (const int count : sphereSeriesCounts()) {
        const Scene scene = sphereSeriesScene(count);
        scenes.push_back({seriesName(count) + "/" + sizeName(scene), scene});
    }
    return scenes;
}
