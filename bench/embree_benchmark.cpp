// Embree beside Orbshade: the frames of render_benchmark's scenes traced with
// Embree 3 finding the spheres (bench/embree_frame.h), so that the fast path's
// frame times have an anchor in the kernels a user of CPU ray tracing would reach
// for. Each frame rebuilds Embree's BVH (as Orbshade's frame rebuilds its index)
// and traces with 64 threads, rows split statically, as the window does; one
// frame per repetition, so that the median is the median frame time:
//   SCENE/WxH/WAY   WAY embree-single, embree-packet8, embree-hybrid
// Counters per frame: build_ms (the BVH build), and the rays by kind.
//
// Besides the Google Benchmark flags:
//   --check   render one frame of every scene each way and Orbshade's frame, and
//             print as JSON the rays of each way by kind and the pixels that
//             differ from Orbshade's image; then stop
//   --padded  the spheres' boxes widened by Orbshade's rounding bound (see
//             SphereBoxes in bench/embree_scene.h); every WAY becomes WAY-padded

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchmark_scenes.h"
#include "bench/embree_frame.h"
#include "frame/frame_renderer.h"

namespace {

// Frames per median, as render_benchmark's packet levels: a frame of 30000
// spheres takes about 2 s on two cores.
int framesFor(const Scene& scene) {
    const size_t spheres = scene.spheres.size();
    return spheres >= 3000 ? 5 : spheres >= 300 ? 9 : 15;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void renderScene(benchmark::State& state, const Scene& scene, EmbreeWay way,
                 const std::shared_ptr<EmbreeScene>& embree) {
    std::vector<Pixel> pixels(static_cast<size_t>(scene.width) * scene.height);
    // The scene's materials, lights and planes as the lanes read them: scene data,
    // made outside the frame.
    PreparedScene prepared;
    prepareScene(scene, prepared);
    double buildMs = 0.0;
    RayCensus rays;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        embree->build(scene);
        buildMs = millisecondsSince(start);
        rays = renderFrameEmbree(*embree, prepared.view, pixels.data(), way, kRenderThreads);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["build_ms"] = buildMs;
    state.counters["primary"] = static_cast<double>(rays.primary);
    state.counters["mirror"] = static_cast<double>(rays.mirror);
    state.counters["shadow"] = static_cast<double>(rays.shadow);
}

std::string wayName(EmbreeWay way, SphereBoxes boxes) {
    return std::string(embreeWayName(way)) + (boxes == SphereBoxes::Padded ? "-padded" : "");
}

void registerAll(SphereBoxes boxes) {
    for (const BenchScene& s : benchScenes()) {
        for (const EmbreeWay way : kEmbreeWays) {
            // One Embree scene per benchmark, kept across its repetitions and
            // rebuilt in each.
            auto embree = std::make_shared<EmbreeScene>(boxes);
            const std::string name = s.name + "/" + wayName(way, boxes);
            benchmark::RegisterBenchmark(name.c_str(), renderScene, s.scene, way, embree)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(framesFor(s.scene));
        }
    }
}

// {"SCENE/WxH/WAY": {"spheres": N, "primary": N, "mirror": N, "shadow": N,
//   "pixels": N, "differing_pixels": N, "first_difference": [x, y] or null}, ...}
int printCheck(SphereBoxes boxes) {
    EmbreeScene embree(boxes);
    if (!embree.ready()) return 1;
    PreparedScene prepared;
    std::printf("{\n");
    bool first = true;
    for (const BenchScene& s : benchScenes()) {
        const size_t count = static_cast<size_t>(s.scene.width) * s.scene.height;
        std::vector<Pixel> reference(count), pixels(count);
        renderFrame(s.scene, reference.data(), prepared, bestSimdLevel(), kRenderThreads);
        embree.build(s.scene);
        for (const EmbreeWay way : kEmbreeWays) {
            const RayCensus rays =
                renderFrameEmbree(embree, prepared.view, pixels.data(), way, kRenderThreads);
            size_t differing = 0, firstDifference = count;
            for (size_t i = 0; i < count; ++i) {
                if (pixels[i] == reference[i]) continue;
                if (differing++ == 0) firstDifference = i;
            }
            std::string where = "null";
            if (differing)
                where = "[" + std::to_string(firstDifference % s.scene.width) + ", " +
                        std::to_string(firstDifference / s.scene.width) + "]";
            std::printf(
                "%s  \"%s/%s\": {\"spheres\": %zu, \"primary\": %llu, \"mirror\": %llu, "
                "\"shadow\": %llu, \"pixels\": %zu, \"differing_pixels\": %zu, "
                "\"first_difference\": %s}",
                first ? "" : ",\n", s.name.c_str(), wayName(way, boxes).c_str(),
                s.scene.spheres.size(), static_cast<unsigned long long>(rays.primary),
                static_cast<unsigned long long>(rays.mirror),
                static_cast<unsigned long long>(rays.shadow), count, differing, where.c_str());
            first = false;
            std::fflush(stdout);
        }
    }
    std::printf("\n}\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    SphereBoxes boxes = SphereBoxes::Tight;
    // Our own flags, taken out before Google Benchmark reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--padded") == 0)
            boxes = SphereBoxes::Padded;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (check && argc > 1) {
        std::fprintf(stderr, "embree_benchmark: --check takes no other flag than --padded\n");
        return 2;
    }
    if (check) return printCheck(boxes);
    if (!EmbreeScene(boxes).ready()) return 1;
    registerAll(boxes);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
