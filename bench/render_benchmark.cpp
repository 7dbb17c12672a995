// Frame times of every tracing level in the same run, as the window renders them
// (64 threads, the prepared scene reused between frames), each benchmark one frame
// per repetition so that its median is the median frame time:
//   SCENE/WxH/LEVEL    the sample scenes, and spheres-N, the sphere-count series
//                      (spheres-3000 is the dense scene); LEVEL literal, sse2, avx2
// Large scenes render fewer frames (framesFor); the literal path renders only a
// band of rows of the largest (rendersBand), labelled with its rows.
//
// Besides the Google Benchmark flags:
//   --write-scenes DIR   write the generated scenes as DIR/spheres-N.txt and stop
//   --census             print the rays of one frame of every scene (and of every
//                        band) as JSON, and stop
//   --counters           print where the rays of one frame of every scene spend
//                        their work (walk steps per ray kind and level, from a
//                        counting copy of the kernels at the best packet level) as
//                        Markdown tables, and stop
//   --fast-level         print the packet level that this CPU takes, and stop

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchmark_scenes.h"
#include "bench/scene_file_writer.h"
#include "bench/sphere_families.h"
#include "frame/frame_ray_census.h"
#include "frame/frame_renderer.h"
#ifdef ORBSHADE_WALK_COUNTERS
#include "bench/walk_counters.h"
#endif

namespace {

// Frames per median. A frame of the literal path grows with spheres x rays:
// about 0.1 s for 3 spheres at 640 x 480 on two cores, 30 s for 3000; the packet
// levels take seconds a frame from 3000 spheres on two cores. Frames are capped
// so that a whole run stays within minutes.
int framesFor(const Scene& scene, SimdLevel level) {
    const size_t spheres = scene.spheres.size();
    const long pixels = static_cast<long>(scene.width) * scene.height;
    if (level != SimdLevel::Literal) return spheres >= 3000 ? 5 : spheres >= 300 ? 9 : 15;
    if (spheres >= 1000) return 1;
    if (spheres >= 100 || pixels > 640 * 480) return 3;
    return 9;
}

// A literal frame of 30000 spheres takes about 800 s of core time (minutes on
// two cores): from 10000 spheres on, that path renders a band of 32 rows across
// the middle instead, and the report scales it by the rays of the whole frame
// over the band's (both counted by --census).
constexpr size_t kBandFromSpheres = 10000;
constexpr int kBandRows = 32;

bool rendersBand(const Scene& scene, SimdLevel level) {
    return level == SimdLevel::Literal && scene.spheres.size() >= kBandFromSpheres &&
           scene.height > kBandRows;
}

int bandFirstRow(const Scene& scene) { return (scene.height - kBandRows) / 2; }

// The band as a scene of its own: everything moved up by the band's first row
// (a whole number, so that the short fractions of the benchmark scenes stay
// exact), kBandRows high.
Scene bandScene(Scene scene) {
    const float shift = static_cast<float>(bandFirstRow(scene));
    for (Sphere& s : scene.spheres) s.center.y = s.center.y - shift;
    for (Light& l : scene.lights) l.position.y = l.position.y - shift;
    for (Plane& p : scene.planes) p.center.y = p.center.y - shift;
    scene.height = kBandRows;
    return scene;
}

std::string bandName(const Scene& scene) {
    const int first = bandFirstRow(scene);
    return "rows" + std::to_string(first) + "-" + std::to_string(first + kBandRows - 1);
}

void renderScene(benchmark::State& state, const Scene& scene, SimdLevel level,
                 const std::shared_ptr<PreparedScene>& prepared, const std::string& band) {
    std::vector<Pixel> pixels(static_cast<size_t>(scene.width) * scene.height);
    for (auto _ : state) {
        renderFrame(scene, pixels.data(), *prepared, level, kRenderThreads);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    if (!band.empty()) state.SetLabel(band);
}

std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> all = {SimdLevel::Literal};
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2})
        if (level <= bestSimdLevel()) all.push_back(level);
    return all;
}

void registerAll() {
    for (const BenchScene& s : benchScenes()) {
        for (const SimdLevel level : levels()) {
            const bool band = rendersBand(s.scene, level);
            // One prepared form per benchmark, kept across its repetitions, as the
            // window keeps one across frames.
            auto prepared = std::make_shared<PreparedScene>();
            const std::string name = s.name + "/" + simdLevelName(level);
            benchmark::RegisterBenchmark(name.c_str(), renderScene,
                                         band ? bandScene(s.scene) : s.scene, level, prepared,
                                         band ? bandName(s.scene) : std::string())
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(framesFor(s.scene, level));
        }
    }
}

// Rays of one frame of every scene, and of every band that a benchmark renders:
// {"SCENE/WxH": {"spheres": N, "primary": N, "mirror": N, "shadow": N}, ...,
//  "SCENE/WxH/rowsA-B": {...}}
void printCensus() {
    const auto entry = [](const std::string& name, const Scene& scene) {
        const RayCensus census = countFrameRays(scene, scene.width, scene.height);
        std::printf(
            "  \"%s\": {\"spheres\": %zu, \"primary\": %llu, \"mirror\": %llu, "
            "\"shadow\": %llu}",
            name.c_str(), scene.spheres.size(),
            static_cast<unsigned long long>(census.primary),
            static_cast<unsigned long long>(census.mirror),
            static_cast<unsigned long long>(census.shadow));
    };
    std::printf("{\n");
    bool first = true;
    for (const BenchScene& s : benchScenes()) {
        if (!first) std::printf(",\n");
        first = false;
        entry(s.name, s.scene);
        if (rendersBand(s.scene, SimdLevel::Literal)) {
            std::printf(",\n");
            entry(s.name + "/" + bandName(s.scene), bandScene(s.scene));
        }
        std::fflush(stdout);
    }
    std::printf("\n}\n");
}

// Where the rays of one frame of every scene spend their work.
int printCounters() {
#ifdef ORBSHADE_WALK_COUNTERS
    const SimdLevel level = bestSimdLevel();
    std::printf("\nWalk counters of one frame at %s, %d threads.\n", simdLevelName(level),
                kRenderThreads);
    for (const BenchScene& s : benchScenes()) {
        printWalkCounters(stdout, s.name, s.scene,
                          countFrameWalks(s.scene, level, kRenderThreads));
        std::fflush(stdout);
    }
    return 0;
#else
    std::fprintf(stderr, "render_benchmark: --counters needs the packet kernels (x86-64)\n");
    return 2;
#endif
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
        if (std::strcmp(argv[i], "--census") == 0) {
            printCensus();
            return 0;
        }
        if (std::strcmp(argv[i], "--counters") == 0) return printCounters();
        if (std::strcmp(argv[i], "--fast-level") == 0) {
            std::printf("%s\n", simdLevelName(bestSimdLevel()));
            return 0;
        }
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
