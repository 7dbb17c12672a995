// Frame times of every tracing level in the same run, as the window renders them
// (64 threads, the prepared scene reused between frames), each benchmark one frame
// per repetition so that its median is the median frame time:
//   SCENE/WxH/LEVEL    the sample scenes, and spheres-N, the sphere-count series
//                      (spheres-3000 is the dense scene); LEVEL literal, sse2, avx2
// The literal path is slow on many spheres; it renders fewer frames there (see
// framesFor).
//
// Besides the Google Benchmark flags:
//   --write-scenes DIR   write the generated scenes as DIR/spheres-N.txt and stop
//   --census             print the rays of one frame of every scene as JSON, and stop

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/scene_file_writer.h"
#include "bench/sphere_families.h"
#include "frame/frame_renderer.h"
#include "scenefile/scene_loader.h"

namespace {

struct BenchScene {
    std::string name;  // SCENE/WxH
    Scene scene;
};

std::string seriesName(int count) { return "spheres-" + std::to_string(count); }

std::string sizeName(const Scene& scene) {
    return std::to_string(scene.width) + "x" + std::to_string(scene.height);
}

std::vector<BenchScene> benchScenes() {
    std::vector<BenchScene> scenes;
    for (const char* name : {"default", "mirror-box", "many-spheres"}) {
        Scene scene;
        const std::string file = std::string(ORBSHADE_SCENES) + "/" + name + "/scene.txt";
        if (!loadScene(scene, file.c_str())) continue;
        scenes.push_back({std::string(name) + "/" + sizeName(scene), scene});
        if (std::strcmp(name, "default") == 0) {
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

// Frames per median. The literal path's frame grows with spheres x rays: about
// 0.1 s for 3 spheres at 640 x 480 on two cores, 20 s for 3000 and several
// minutes for 30000. Its frames are capped so that a whole run stays within
// minutes; the packet levels take 15 frames everywhere.
int framesFor(const Scene& scene, SimdLevel level) {
    if (level != SimdLevel::Literal) return 15;
    const size_t spheres = scene.spheres.size();
    const long pixels = static_cast<long>(scene.width) * scene.height;
    if (spheres >= 1000) return 1;
    if (spheres >= 100 || pixels > 640 * 480) return 3;
    return 9;
}

void renderScene(benchmark::State& state, const Scene& scene, SimdLevel level,
                 const std::shared_ptr<PreparedScene>& prepared) {
    std::vector<Pixel> pixels(static_cast<size_t>(scene.width) * scene.height);
    for (auto _ : state) {
        renderFrame(scene, pixels.data(), *prepared, level, kRenderThreads);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void registerAll() {
    std::vector<SimdLevel> levels = {SimdLevel::Literal};
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2})
        if (level <= bestSimdLevel()) levels.push_back(level);
    for (const BenchScene& s : benchScenes()) {
        for (const SimdLevel level : levels) {
            // One prepared form per benchmark, kept across its repetitions, as the
            // window keeps one across frames.
            auto prepared = std::make_shared<PreparedScene>();
            const std::string name = s.name + "/" + simdLevelName(level);
            benchmark::RegisterBenchmark(name.c_str(), renderScene, s.scene, level, prepared)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(framesFor(s.scene, level));
        }
    }
}

int writeScenes(const std::string& dir) {
    for (const int count : sphereSeriesCounts()) {
        const std::string path = dir + "/" + seriesName(count) + ".txt";
        const std::string comment =
            std::to_string(count) +
            " reflective spheres over 640 x 480 x 400, filled to the same share of that\n"
            "volume at every count" +
            (count == kDenseSceneSpheres ? " (the dense scene)" : "") +
            "; written by render_benchmark --write-scenes.";
        if (!writeSceneFile(path, sphereSeriesScene(count), comment)) {
            std::fprintf(stderr, "render_benchmark: cannot write %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write-scenes") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "render_benchmark: --write-scenes needs a folder\n");
                return 2;
            }
            return writeScenes(argv[i + 1]);
        }
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
