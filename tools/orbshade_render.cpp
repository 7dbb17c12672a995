// orbshade-render: renders a scene file to an image without a window, frame by
// frame as the window's timer does, for tests, benchmarks and users.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "render/frame_renderer.h"
#include "render/sphere_motion.h"
#include "scenefile/scene_loader.h"
#include "tools/image_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: orbshade-render [--scene FILE] [--size WxH] [--frames N] [--threads N]\n"
    "                       [--simd LEVEL] [-o FILE] [--bench]\n"
    "  --scene FILE   scene file to render (default: scene.txt)\n"
    "  --size WxH     render size; replaces the scene's Image.Width and Image.Height\n"
    "  --frames N     frames to render, moving three-sphere scenes between them\n"
    "                 (default 1; 0 only loads and checks the scene)\n"
    "  --threads N    render threads, 1 to 1024 (default 64)\n"
    "  --simd LEVEL   tracing: avx2 or sse2 packets, or literal (one ray at a time);\n"
    "                 the same image at every level (default: the best this CPU has)\n"
    "  -o FILE        image of the last frame: .png as PNG, anything else as binary\n"
    "                 PPM, - for PPM on standard output (default: frame.png)\n"
    "  --bench        print each frame's render time and a summary\n";

constexpr int kExitFailure = 1;  // a scene that does not load, an image not written
constexpr int kExitUsage = 2;
constexpr int kMaxThreads = 1024;
constexpr int kMaxFrames = 1000000;

struct Options {
    const char* scene = kDefaultSceneFile;
    const char* output = "frame.png";
    bool hasSize = false;
    int width = 0;
    int height = 0;
    int frames = 1;
    int threads = kRenderThreads;
    SimdLevel simd = bestSimdLevel();
    bool bench = false;
};

bool parseSimdLevel(const std::string& text, SimdLevel& level) {
    for (const SimdLevel l : {SimdLevel::Literal, SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (text == simdLevelName(l)) {
            level = l;
            return true;
        }
    }
    return false;
}

// A whole decimal integer within [low, high]; the text must hold nothing else.
bool parseInt(const std::string& text, long low, long high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno != 0 || value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    constexpr long low = std::numeric_limits<int>::min();
    constexpr long high = std::numeric_limits<int>::max();
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && parseInt(text.substr(0, x), low, high, width) &&
           parseInt(text.substr(x + 1), low, high, height);
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bench") {
            options.bench = true;
            continue;
        }
        const bool takesValue = arg == "--scene" || arg == "-o" || arg == "--size" ||
                                arg == "--frames" || arg == "--threads" || arg == "--simd";
        if (!takesValue) {
            std::fprintf(stderr, "orbshade-render: %s %s\n",
                         arg[0] == '-' ? "unknown option" : "unexpected argument",
                         arg.c_str());
            return false;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "orbshade-render: %s needs a value\n", arg.c_str());
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--scene") {
            options.scene = value;
        } else if (arg == "-o") {
            options.output = value;
        } else if (arg == "--size") {
            ok = parseSize(value, options.width, options.height);
            options.hasSize = true;
        } else if (arg == "--frames") {
            ok = parseInt(value, 0, kMaxFrames, options.frames);
        } else if (arg == "--simd") {
            ok = parseSimdLevel(value, options.simd);
            if (ok && options.simd > bestSimdLevel()) {
                std::fprintf(stderr, "orbshade-render: this %s does not have %s\n",
                             bestSimdLevel() == SimdLevel::Literal ? "build" : "CPU", value);
                return false;
            }
        } else {
            ok = parseInt(value, 1, kMaxThreads, options.threads);
        }
        if (!ok) {
            std::fprintf(stderr, "orbshade-render: bad value for %s: %s\n", arg.c_str(),
                         value);
            return false;
        }
    }
    return true;
}

void printBenchSummary(std::FILE* report, std::vector<double> times, int width, int height) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    const double megapixels = static_cast<double>(width) * height / 1e6;
    std::fprintf(report,
                 "frames %zu  min %.3f ms  median %.3f ms  max %.3f ms  %.2f Mpixel/s\n", n,
                 times.front(), median, times.back(), megapixels / (median / 1000.0));
}

bool writeImage(const Options& options, const Pixel* pixels, int width, int height) {
    if (std::strcmp(options.output, "-") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // no CR before each LF byte of the image
#endif
        return writePpm(stdout, pixels, width, height);
    }
    if (isPngName(options.output)) return writePng(options.output, pixels, width, height);
    std::FILE* file = std::fopen(options.output, "wb");
    if (file == nullptr) return false;
    const bool written = writePpm(file, pixels, width, height);
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!parseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    Scene scene;
    if (!loadScene(scene, options.scene)) return kExitFailure;
    if (options.hasSize) {
        scene.width = options.width;
        scene.height = options.height;
    }
    if (scene.width <= 0 || scene.height <= 0) {
        std::fprintf(stderr, "orbshade-render: nothing to render at %dx%d\n", scene.width,
                     scene.height);
        return kExitUsage;
    }
    if (options.frames == 0) return 0;

    const size_t pixelCount = static_cast<size_t>(scene.width) * scene.height;
    std::unique_ptr<Pixel[]> pixels(new (std::nothrow) Pixel[pixelCount]);
    if (!pixels) {
        std::fprintf(stderr, "orbshade-render: cannot allocate a %dx%d image (%zu bytes)\n",
                     scene.width, scene.height, pixelCount * sizeof(Pixel));
        return kExitUsage;
    }

    // With the image on standard output the timings go to standard error.
    std::FILE* report = std::strcmp(options.output, "-") == 0 ? stderr : stdout;
    // Frame by frame as the window's timer does: render, then move the spheres.
    std::vector<double> times;
    if (options.bench) times.reserve(options.frames);
    PreparedScene prepared;  // reused from frame to frame, as the window's is
    const bool showProgress = options.bench && options.frames >= 100;
    for (int frame = 0; frame < options.frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        renderFrame(scene, pixels.get(), prepared, options.simd, options.threads);
        const auto stop = std::chrono::steady_clock::now();
        moveSpheres(scene);
        if (!options.bench) continue;
        const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
        times.push_back(ms);
        std::fprintf(report, "frame %d: %.3f ms\n", frame + 1, ms);
        if (showProgress && (frame + 1) % 50 == 0)
            std::fprintf(stderr, "\r%d/%d frames", frame + 1, options.frames);
    }
    if (showProgress) std::fputc('\n', stderr);
    if (options.bench) printBenchSummary(report, times, scene.width, scene.height);

    if (!writeImage(options, pixels.get(), scene.width, scene.height)) {
        const bool noPng = isPngName(options.output) && !pngSupported();
        std::fprintf(stderr, "orbshade-render: cannot write %s%s\n", options.output,
                     noPng ? ": this build writes PPM only" : "");
        return kExitFailure;
    }
    return 0;
}
