// Frame times of the literal path (traceRay per sample) and of the packet path,
// in the same run, as the window renders them: 64 threads. The slowest literal
// cases run once; 3000 spheres at full HD not at all on that path.
//   frame/SCENE/WxH/PATH      the sample scenes and 3000 random spheres, also lit
//                             by a light far away
//   spheres/N/PATH            random scenes of N spheres at 640 x 480

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/random_spheres.h"
#include "frame/frame_renderer.h"
#include "scenefile/scene_loader.h"

namespace {

void renderScene(benchmark::State& state, Scene scene, int width, int height,
                 SimdLevel level) {
    scene.width = width;
    scene.height = height;
    std::vector<Pixel> pixels(static_cast<size_t>(width) * height);
    PreparedScene prepared;
    for (auto _ : state) {
        renderFrame(scene, pixels.data(), prepared, level, kRenderThreads);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

struct Path {
    const char* name;
    SimdLevel level;
};

void registerAll() {
    const Path paths[] = {{"literal", SimdLevel::Literal}, {"fast", bestSimdLevel()}};
    struct Named {
        std::string name;
        Scene scene;
    };
    std::vector<Named> scenes;
    for (const char* name : {"default", "mirror-box", "many-spheres"}) {
        Scene scene;
        const std::string file = std::string(ORBSHADE_SCENES) + "/" + name + "/scene.txt";
        if (loadScene(scene, file.c_str())) scenes.push_back({name, scene});
    }
    scenes.push_back({"random-3000", randomSpheresScene(3000)});
    // The same lit by a sun far away: its shadow rays are longer than any
    // nearest-hit search.
    Scene sun = randomSpheresScene(3000);
    sun.lights[1].position = {60000.0f, -40000.0f, -100000.0f};
    scenes.push_back({"random-3000-sun", sun});
    for (const Named& s : scenes) {
        for (const auto& size :
             {std::pair<int, int>{640, 480}, std::pair<int, int>{1920, 1080}}) {
            for (const Path& path : paths) {
                // The literal path of 3000 spheres at full HD would take minutes.
                if (path.level == SimdLevel::Literal && s.scene.spheres.size() > 1000 &&
                    size.first > 640)
                    continue;
                const bool slow = path.level == SimdLevel::Literal &&
                                  (s.scene.spheres.size() > 100 || size.first > 640);
                const std::string name = "frame/" + s.name + "/" + std::to_string(size.first) +
                                         "x" + std::to_string(size.second) + "/" + path.name;
                auto* b = benchmark::RegisterBenchmark(name.c_str(), renderScene, s.scene,
                                                       size.first, size.second, path.level);
                b->Unit(benchmark::kMillisecond)->UseRealTime();
                if (slow) b->Iterations(1)->Repetitions(1);
            }
        }
    }
    for (const int count : {3, 10, 30, 100, 300, 1000, 3000}) {
        for (const Path& path : paths) {
            const std::string name = "spheres/" + std::to_string(count) + "/" + path.name;
            auto* b = benchmark::RegisterBenchmark(
                name.c_str(), renderScene, randomSpheresScene(count), 640, 480, path.level);
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (path.level == SimdLevel::Literal && count > 100)
                b->Iterations(1)->Repetitions(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
