// Frame time of the default scene at 640 x 480, as the window renders it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/frame_renderer.h"
#include "scenefile/scene_loader.h"

static void renderDefaultScene(benchmark::State& state) {
    Scene scene;
    if (!loadScene(scene, ORBSHADE_DEFAULT_SCENE)) {
        state.SkipWithError("the default scene does not load");
        return;
    }
    scene.width = 640;
    scene.height = 480;
    std::vector<Pixel> pixels(size_t(scene.width) * scene.height);
    for (auto _ : state) {
        renderFrame(scene, pixels.data(), static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(scene.width) * scene.height / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(renderDefaultScene)->Arg(64)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
