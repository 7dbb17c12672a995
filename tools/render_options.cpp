#include "tools/render_options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr const char* kUsage =
    "usage: orbshade-render [--scene FILE] [--size WxH] [--frames N] [--threads N]\n"
    "                       [--simd LEVEL] [-o FILE] [--bench] [--check] [--version]\n";

constexpr const char* kHelp =
    "  --scene FILE   scene file to render (default: scene.txt)\n"
    "  --size WxH     render size; replaces the scene's Image.Width and Image.Height\n"
    "  --frames N     frames to render, moving three-sphere scenes between them\n"
    "                 (default 1; 0 only loads the scene)\n"
    "  --threads N    render threads, 1 to 1024 (default 64)\n"
    "  --simd LEVEL   tracing: avx2 or sse2 packets, or literal (one ray at a time);\n"
    "                 the same image at every level (default: the best this CPU has)\n"
    "  -o FILE        the image: FILE.png as PNG, FILE.ppm (or a name without an\n"
    "                 extension) as binary PPM, - for PPM on standard output\n"
    "                 (default: frame.png). With a frame number in the name, as in\n"
    "                 -o frames/orbit%04d.png, every frame is written, numbered from 1;\n"
    "                 otherwise the last frame only\n"
    "  --bench        print each frame's render time and a summary\n"
    "  --check        load the scene, report doubtful parts as FILE:LINE: warning: ...\n"
    "                 on standard error, render nothing (exit 1 if it does not load)\n"
    "  --version      print the version\n"
    "  -h, --help     print this help\n"
    "Options take their value as --size 320x240, --size=320x240, or -oimage.png.\n"
    "Exit status: 0 done, 1 the scene did not load or the image was not written,\n"
    "2 bad arguments or nothing to render.\n";

constexpr int kMaxThreads = 1024;
constexpr int kMaxFrames = 1000000;

// A whole decimal integer within [low, high]; the text must hold nothing else.
bool parseInt(const std::string& text, long low, long high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || *end != '\0' || errno != 0 || value < low ||
        value > high)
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

bool parseSimdLevel(const std::string& text, SimdLevel& level) {
    for (const SimdLevel l : {SimdLevel::Literal, SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (text == simdLevelName(l)) {
            level = l;
            return true;
        }
    }
    return false;
}

[[noreturn]] void badValue(const std::string& option, const std::string& value) {
    throw CLI::ValidationError(option, "bad value: " + value);
}

}  // namespace

int parseRenderOptions(int argc, char** argv, RenderOptions& options) {
    CLI::App app{"renders a scene file to an image", "orbshade-render"};
    app.set_help_flag("-h,--help");
    // As with most tools, an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string output = "frame.png";
    app.add_option("--scene", options.scene)->type_name("FILE");
    app.add_option("-o", output)->type_name("FILE");
    app.add_option_function<std::string>(
           "--size",
           [&options](const std::string& text) {
               if (!parseSize(text, options.width, options.height)) badValue("--size", text);
               options.hasSize = true;
           })
        ->type_name("WxH");
    app.add_option_function<std::string>("--frames", [&options](const std::string& text) {
        if (!parseInt(text, 0, kMaxFrames, options.frames)) badValue("--frames", text);
    });
    app.add_option_function<std::string>("--threads", [&options](const std::string& text) {
        if (!parseInt(text, 1, kMaxThreads, options.threads)) badValue("--threads", text);
    });
    app.add_option_function<std::string>("--simd", [&options](const std::string& text) {
        if (!parseSimdLevel(text, options.simd)) badValue("--simd", text);
        if (options.simd > bestSimdLevel())
            throw CLI::ValidationError(
                "--simd", std::string("this ") +
                              (bestSimdLevel() == SimdLevel::Literal ? "build" : "CPU") +
                              " does not have " + text);
    });
    app.add_flag("--bench", options.bench);
    app.add_flag("--check", options.check);
    bool version = false;
    app.add_flag("--version", version);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "orbshade-render: %s\n%s", error.what(), kUsage);
        return kExitUsage;
    }
    if (version) {
        std::printf("orbshade-render %s\n", ORBSHADE_VERSION);
        return 0;
    }
    std::string problem;
    if (!parseOutputName(output, options.output, problem)) {
        std::fprintf(stderr, "orbshade-render: -o %s: %s\n%s", output.c_str(), problem.c_str(),
                     kUsage);
        return kExitUsage;
    }
    return -1;
}
