// orbshade-render: renders a scene file to an image without a window, frame by
// frame as the window's timer does, for tests, benchmarks and users.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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
#include "tools/atomic_file.h"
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

// Writes the image in place of the destination only once it is whole; false
// with errno telling why.
bool writeImage(const Options& options, const Pixel* pixels, int width, int height) {
    const bool png = isPngName(options.output);
    const auto write = [&](std::FILE* out) {
        return png ? writePng(out, pixels, width, height)
                   : writePpm(out, pixels, width, height);
    };
    if (std::strcmp(options.output, "-") == 0) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // no CR before each LF byte of the image
#endif
        return write(stdout);
    }
    AtomicFile file;
    if (!file.open(options.output)) return false;
    if (!write(file.stream())) {
        const int error = errno != 0 ? errno : EIO;
        errno = error;
        return false;
    }
    return file.commit();
}

// One line on standard error after the loader's own message: which file, and
// what lay behind the failure.
void reportLoadFailure(const char* fileName, const SceneLoadResult& result) {
    switch (result.fault) {
        case SceneFileFault::CannotOpen:
            std::fprintf(stderr, "orbshade-render: cannot open %s: %s\n", fileName,
                         std::strerror(result.readError));
            break;
        case SceneFileFault::CannotRead:
            std::fprintf(stderr, "orbshade-render: cannot read %s: %s\n", fileName,
                         std::strerror(result.readError));
            break;
        case SceneFileFault::TooLarge:
            std::fprintf(stderr,
                         "orbshade-render: %s: file too large (scene files are read up to "
                         "1 GiB, and their text may take up to 1 GiB of memory)\n",
                         fileName);
            break;
        case SceneFileFault::Malformed:
            std::fprintf(stderr, "orbshade-render: %s: the text is not well formed\n",
                         fileName);
            break;
        case SceneFileFault::None:
            std::fprintf(stderr, "orbshade-render: %s: not loaded\n", fileName);
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A file size limit then fails the write (EFBIG), which is reported and
    // cleaned up, instead of killing the process halfway through the file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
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
    const SceneLoadResult load = loadSceneFromFile(scene, options.scene);
    if (!load.loaded) {
        std::printf("%s\n", load.message);
        std::fflush(stdout);
        reportLoadFailure(options.scene, load);
        return kExitFailure;
    }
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
    if (isPngName(options.output) && !pngSupported()) {
        std::fprintf(stderr, "orbshade-render: cannot write %s: this build writes PPM only\n",
                     options.output);
        return kExitUsage;
    }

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

    errno = 0;
    if (!writeImage(options, pixels.get(), scene.width, scene.height)) {
        std::fprintf(stderr, "orbshade-render: cannot write %s: %s\n", options.output,
                     std::strerror(errno != 0 ? errno : EIO));
        return kExitFailure;
    }
    return 0;
}
