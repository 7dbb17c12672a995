// orbshade-render: renders a scene file to an image without a window, frame by
// frame as the window's timer does, for tests, benchmarks and users.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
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

#include "frame/frame_renderer.h"
#include "image/atomic_file.h"
#include "image/image_writer.h"
#include "render/sphere_motion.h"
#include "scenefile/load_failure.h"
#include "scenefile/printable_text.h"
#include "scenefile/scene_check.h"
#include "scenefile/scene_file_read.h"
#include "scenefile/scene_loader.h"
#include "tools/bench_summary.h"
#include "tools/pixel_explanation.h"
#include "tools/progress.h"
#include "tools/render_options.h"

namespace {

// Writes the image in place of the destination only once it is whole; false
// with errno telling why.
bool writeImage(const OutputName& output, const std::string& path, const Pixel* pixels,
                int width, int height) {
    const auto write = [&](std::FILE* out) {
        return output.format == ImageFormat::Png ? writePng(out, pixels, width, height)
                                                 : writePpm(out, pixels, width, height);
    };
    if (output.toStandardOutput) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // no CR before each LF byte of the image
#endif
        return write(stdout);
    }
    AtomicFile file;
    if (!file.open(path)) return false;
    if (!write(file.stream())) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return file.commit();
}

// The scene file's bytes, read once for the load and the check alike: a pipe
// or /dev/stdin gives them only once.
SceneFileBytes readScene(const std::string& fileName) {
    return readSceneFile(fileName.c_str(), SceneFileKinds::Any, kMaxSceneFileBytes);
}

std::vector<SceneDiagnostic> checkBytes(const SceneFileBytes& file) {
    return checkSceneText(file.bytes.data(), file.bytes.size());
}

// The cause of the first failed write to standard output: once the stream has
// failed, the flush at the end has nothing left to write and learns none.
int standardOutputError = 0;

// The loader's message on standard output, whose flush may be the write that
// fails.
void printLoadMessage(const SceneLoadResult& load) {
    errno = 0;
    printSceneLoadMessage(load);
    if (std::ferror(stdout) && standardOutputError == 0)
        standardOutputError = errno != 0 ? errno : EIO;
}

// One line on standard error after the loader's own message: which file, and
// what lay behind the failure.
void reportLoadFailure(const std::string& scene, const SceneLoadResult& result,
                       const SceneFileBytes& file) {
    reportSceneLoadFailure("orbshade-render", scene.c_str(), result, std::string(),
                           CheckedText{&file});
}

// After a good load, a pointer to the check when the file has a warning (its
// notes only inform).
void noteWarnings(const std::string& fileName, const SceneFileBytes& file) {
    const std::vector<SceneDiagnostic> diagnostics = checkBytes(file);
    const size_t count =
        size_t(std::count_if(diagnostics.begin(), diagnostics.end(), isWarning));
    if (count == 0) return;
    const std::string name = printable(fileName);
    std::fprintf(stderr, "%s: %zu warning%s (orbshade-render --check %s)\n", name.c_str(),
                 count, count == 1 ? "" : "s", name.c_str());
}

// --check: the loader's verdict, and every diagnostic of the file.
int checkScene(const std::string& fileName) {
    Scene scene;
    const SceneFileBytes file = readScene(fileName);
    const SceneLoadResult load = loadSceneFromBytes(scene, file);
    const bool readable =
        load.fault == SceneFileFault::None || load.fault == SceneFileFault::Malformed;
    if (!load.loaded) {
        printLoadMessage(load);
        if (!readable) reportLoadFailure(fileName, load, file);
    }
    if (readable) {
        const std::vector<SceneDiagnostic> diagnostics = checkBytes(file);
        for (const SceneDiagnostic& diagnostic : diagnostics)
            std::fprintf(stderr, "%s\n",
                         formatDiagnostic(fileName.c_str(), diagnostic).c_str());
        if (load.loaded && std::none_of(diagnostics.begin(), diagnostics.end(), isWarning))
            std::printf("%s: no problems found\n", printable(fileName).c_str());
    }
    return load.loaded ? 0 : kExitFailure;
}

// The pixels of a width x height image (both positive), or null where that
// many do not fit in memory. A count of bytes beyond what an allocation can
// ask for is refused here: new[] would throw for it even as nothrow.
std::unique_ptr<Pixel[]> allocateImage(int width, int height) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count >
        static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(Pixel))
        return nullptr;
    return std::unique_ptr<Pixel[]>(new (std::nothrow) Pixel[count]);
}

// --explain: the pixel as the last of --frames frames shows it.
int explainPixelOfLastFrame(Scene& scene, const RenderOptions& options) {
    if (options.explainX >= scene.width || options.explainY >= scene.height) {
        std::fprintf(stderr,
                     "orbshade-render: --explain %d,%d: the image is %dx%d, columns 0 to %d "
                     "and rows 0 to %d\n",
                     options.explainX, options.explainY, scene.width, scene.height,
                     scene.width - 1, scene.height - 1);
        return kExitUsage;
    }
    for (int frame = 1; frame < options.frames; ++frame) moveSpheres(scene);
    std::printf("%s, frame %d\n", printable(options.scene).c_str(), options.frames);
    explainPixel(stdout, scene, options.explainX, options.explainY);
    return 0;
}

}  // namespace

// `streamReported`: a failure of the image stream on standard output has been
// said already.
int renderMain(int argc, char** argv, bool& streamReported) {
#ifdef SIGXFSZ
    // A file size limit then fails the write (EFBIG), which is reported and
    // cleaned up, instead of killing the process halfway through the file.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    AtomicFile::removeTemporaryOnSignals();
    RenderOptions options;
    if (const int status = parseRenderOptions(argc, argv, options); status >= 0) return status;

    if (options.check) return checkScene(options.scene);

    Scene scene;
    {
        const SceneFileBytes file = readScene(options.scene);
        const SceneLoadResult load = loadSceneFromBytes(scene, file);
        if (!load.loaded) {
            printLoadMessage(load);
            reportLoadFailure(options.scene, load, file);
            return kExitFailure;
        }
        noteWarnings(options.scene, file);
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
    if (options.explain) return explainPixelOfLastFrame(scene, options);

    std::unique_ptr<Pixel[]> pixels = allocateImage(scene.width, scene.height);
    if (!pixels) {
        std::fprintf(stderr, "orbshade-render: cannot allocate a %dx%d image (%.0f bytes)\n",
                     scene.width, scene.height,
                     static_cast<double>(scene.width) * scene.height * sizeof(Pixel));
        return kExitUsage;
    }

    // With the image on standard output the timings go to standard error.
    std::FILE* report = options.output.toStandardOutput ? stderr : stdout;
    // 0 when written; else the exit status, the reason said.
    const auto writeFrame = [&](int number) {
        std::string path, shownPath;
        try {
            path = options.output.forFrame(number);
            shownPath = printable(path);
            errno = 0;
            if (writeImage(options.output, path, pixels.get(), scene.width, scene.height))
                return 0;
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
        }
        streamReported = options.output.toStandardOutput;
        if (errno == ENOMEM) {
            std::fprintf(stderr, "orbshade-render: cannot write %s: out of memory\n",
                         shownPath.c_str());
            return kExitUsage;
        }
        std::fprintf(stderr, "orbshade-render: cannot write %s: %s\n", shownPath.c_str(),
                     std::strerror(errno != 0 ? errno : EIO));
        return kExitFailure;
    };
    // Frame by frame as the window's timer does: render, then move the spheres.
    // Every frame is written to numbered files, or one after the other to
    // standard output.
    const bool everyFrame = options.output.perFrame || options.everyFrame;
    std::vector<double> times;
    if (options.bench) times.reserve(options.frames);
    PreparedScene prepared;  // reused from frame to frame, as the window's is
    // Frame k shows the scene after k - 1 moves; the earlier frames are not
    // traced.
    for (int frame = 1; frame < options.firstFrame; ++frame) moveSpheres(scene);
    Progress progress(options.frames - options.firstFrame + 1);
    Scene lastFrameScene;
    // A frame that holds the last one also marks which of its packets the next
    // frame may keep, which costs a lone frame about 7 %: one frame is fresh.
    const FramePixels held = options.frames > options.firstFrame
                                 ? FramePixels::kHoldLastFrame
                                 : FramePixels::kFresh;
    for (int frame = options.firstFrame; frame <= options.frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        // The image holds the last frame (files are written from it, never
        // into it), which this one may keep in part.
        renderFrame(scene, pixels.get(), prepared, options.simd, options.threads,
                    options.originX, options.originY, held);
        const auto stop = std::chrono::steady_clock::now();
        // The scene as the last frame shows it, for its rays.
        if (options.bench && frame == options.frames) lastFrameScene = scene;
        moveSpheres(scene);
        if (everyFrame) {
            if (const int status = writeFrame(frame); status != 0) return status;
        }
        progress.frameDone(frame - options.firstFrame + 1);
        if (!options.bench) continue;
        const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
        times.push_back(ms);
        std::fprintf(report, "frame %d: %.3f ms\n", frame, ms);
    }
    if (options.bench) {
        printBenchSummary(report, times, scene.width, scene.height,
                          countFrameRays(lastFrameScene, scene.width, scene.height,
                                         options.originX, options.originY, options.threads),
                          imageChecksum(pixels.get(), scene.width, scene.height));
    }
    return everyFrame ? 0 : writeFrame(options.frames);
}

// What went to standard output (help, timings, a check's verdict) must have
// arrived: a full disk or a closed pipe there fails the run, said once.
int main(int argc, char** argv) {
    bool streamReported = false;
    const int status = renderMain(argc, argv, streamReported);
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    if (!streamReported)
        std::fprintf(stderr, "orbshade-render: cannot write standard output: %s\n",
                     std::strerror(standardOutputError != 0 ? standardOutputError
                                   : errno != 0         ? errno
                                                        : EIO));
    return status == 0 ? kExitFailure : status;
}
