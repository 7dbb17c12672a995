/*
 * Turns the command line into a filled RenderOptions, or into a message and an exit status. While
 * CLI11 parses, lambdas convert each text with the local parsers and write straight into the
 * caller's options; a bad value is thrown and lands in the same catch as CLI11's own errors. Rules
 * that span several options wait until the parse is over, and the output name is resolved before
 * the last of them reads it. After a refusal the options may be half filled, so they count only
 * when -1 is returned.
 */
#include "tools/render_options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "scenefile/printable_text.h"
#include "scenefile/scene_file_path.h"

namespace {

constexpr const char* kUsage =
    "usage: orbshade-render [--size WxH] [--frames N] [--first-frame K] [--origin X,Y]\n"
    "                       [--threads N] [--simd LEVEL] [-o FILE] [--every-frame]\n"
    "                       [--bench] [--check] [--explain X,Y] [--version]\n"
    "                       [[--scene] SCENE]\n";

// Written by hand and printed in place of CLI11's generated help, so a new option, limit or
// default has to be entered here and in kUsage as well.
constexpr const char* kHelp =
    "  SCENE, --scene SCENE\n"
    "                 the scene: a scene file, or a folder that holds scene.txt\n"
    "                 (default: scene.txt in the current folder)\n"
    "  --size WxH     render size; replaces the scene's Image.Width and Image.Height\n"
    "  --frames N     frames to render, moving three-sphere scenes between them\n"
    "                 (default 1; 0 only loads the scene)\n"
    "  --first-frame K\n"
    "                 render frames K to N only, frame K as the scene stands after\n"
    "                 K - 1 moves, each the same as in a whole run (default 1): an\n"
    "                 animation split over machines, each rendering a range\n"
    "  --origin X,Y   the world's pixel at the image's top left corner, as the\n"
    "                 window shows the scene when panned (default 0,0)\n"
    "  --threads N    render threads, 1 to 1024 (default 64)\n"
    "  --simd LEVEL   tracing: avx2 or sse2 packets, or literal (one ray at a time);\n"
    "                 the same image at every level (default: the best this CPU has)\n"
    "  -o FILE        the image: FILE.png as PNG, FILE.ppm (or a name without an\n"
    "                 extension) as binary PPM, - for PPM on standard output\n"
    "                 (default: frame.png). With a frame number in the name, as in\n"
    "                 -o frames/orbit%04d.png, every frame is written, numbered from 1;\n"
    "                 otherwise the last frame only\n"
    "  --every-frame  with -o -, every frame to standard output, one PPM after the\n"
    "                 other, as video encoders read them:\n"
    "                 orbshade-render --frames 240 --every-frame -o - SCENE |\n"
    "                   ffmpeg -f image2pipe -framerate 62.5 -c:v ppm -i - motion.mp4\n"
    "  --bench        print each frame's render time and a summary\n"
    "  --check        load the scene, report doubtful parts as FILE:LINE: warning: ...\n"
    "                 (and what only informs as FILE:LINE: note: ...)\n"
    "                 on standard error, render nothing (exit 1 if it does not load)\n"
    "  --explain X,Y  print how the pixel at column X, row Y of the last frame comes\n"
    "                 about: each of its samples traced one ray at a time, every\n"
    "                 step, then the pixel's bytes; renders no image\n"
    "  --version      print the version\n"
    "  -h, --help     print this help\n"
    "Options take their value as --size 320x240, --size=320x240, or -oimage.png.\n"
    "Exit status: 0 done, 1 the scene did not load or the image was not written,\n"
    "2 bad arguments or nothing to render.\n";

constexpr int kMaxThreads = 1024;
// Bounds --frames and --first-frame alike. With --bench the caller reserves one double per frame,
// which this keeps to about 8 MB.
constexpr int kMaxFrames = 1000000;

// The farthest a frame's origin may lie from the world's: origin and size
// together stay well within an int.
constexpr long kMaxOrigin = 1L << 29;

// A whole decimal integer within [low, high]; the text must hold nothing else.
bool parseInt(const std::string& text, long low, long high, int& out) {
    char* end = nullptr;
    // strtol reports overflow through errno but leaves it alone on success, so a stale value would
    // reject a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // "12x" stops at the x and fails on *end. Where long is no wider than int, an overflowing text
    // is clamped to a value that passes the range test, and only errno gives it away. Leading
    // blanks and a plus sign are accepted, as strtol skips them.
    if (text.empty() || end == text.c_str() || *end != '\0' || errno != 0 || value < low ||
        value > high)
        return false;
    // Written only on success, so a default survives a failed parse. The cast loses nothing
    // because every caller passes bounds within int.
    out = static_cast<int>(value);
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    // The whole int range passes, zero and negative sizes included; the caller refuses those with
    // its own message, after the scene has loaded.
    constexpr long low = std::numeric_limits<int>::min();
    constexpr long high = std::numeric_limits<int>::max();
    const size_t x = text.find_first_of("xX");
    // "320x240" splits at index 3 into 320 and 240. In "320x240x2" the second part is "240x2",
    // which parseInt rejects. The width may already be set when the height fails.
    return x != std::string::npos && parseInt(text.substr(0, x), low, high, width) &&
           parseInt(text.substr(x + 1), low, high, height);
}

// "X,Y": two whole numbers that are not negative; whether the pixel lies in the
// image is known once the scene is loaded.
bool parsePixel(const std::string& text, int& x, int& y) {
    constexpr long high = std::numeric_limits<int>::max();
    const size_t comma = text.find(',');
    return comma != std::string::npos && parseInt(text.substr(0, comma), 0, high, x) &&
           parseInt(text.substr(comma + 1), 0, high, y);
}

bool parseSimdLevel(const std::string& text, SimdLevel& level) {
    for (const SimdLevel l : {SimdLevel::Literal, SimdLevel::Sse2, SimdLevel::Avx2}) {
        // An exact match, so case counts. Whether the machine can run the level is left to the
        // caller, which can then tell an unknown name from an unavailable one.
        if (text == simdLevelName(l)) {
            level = l;
            return true;
        }
    }
    return false;
}

// ValidationError derives from CLI::ParseError, so throwing from an option's callback ends the
// parse and reaches the handler that prints the usage.
[[noreturn]] void badValue(const std::string& option, const std::string& value) {
    throw CLI::ValidationError(option, "bad value: " + value);
}

}  // namespace

int parseRenderOptions(int argc, char** argv, RenderOptions& options) {
    CLI::App app{"renders a scene file to an image", "orbshade-render"};
    app.set_help_flag("-h,--help");
    // Options begin with - everywhere, so that on Windows too a path such as
    // /home/scenes is a scene, not an option.
    app.allow_windows_style_options(false);
    // As with most tools, an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string output = "frame.png";
    // Kept apart so that a scene given both ways can be refused instead of one name silently
    // winning. These strings, like the flags bound below, are filled during the parse and must
    // outlive it.
    std::string sceneOption, scenePositional;
    CLI::Option* sceneFlag = app.add_option("--scene", sceneOption)->type_name("SCENE");
    CLI::Option* scenePosition = app.add_option("SCENE", scenePositional);
    CLI::Option* outputFlag = app.add_option("-o", output)->type_name("FILE");
    app.add_option_function<std::string>(
           "--size",
           [&options](const std::string& text) {
               if (!parseSize(text, options.width, options.height)) badValue("--size", text);
               // Set only after both numbers parsed: it is what makes the caller replace the
               // scene's own size.
               options.hasSize = true;
           })
        ->type_name("WxH");
    app.add_option_function<std::string>("--frames", [&options](const std::string& text) {
        if (!parseInt(text, 0, kMaxFrames, options.frames)) badValue("--frames", text);
    });
    app.add_option_function<std::string>("--first-frame", [&options](const std::string& text) {
        if (!parseInt(text, 1, kMaxFrames, options.firstFrame))
            badValue("--first-frame", text);
    });
    app.add_option_function<std::string>(
           "--origin",
           [&options](const std::string& text) {
               // "-40,25" splits at index 3 into column -40 and row 25. Without a comma the first
               // test ends the condition before npos is used as a position.
               const size_t comma = text.find(',');
               if (comma == std::string::npos ||
                   !parseInt(text.substr(0, comma), -kMaxOrigin, kMaxOrigin,
                             options.originX) ||
                   !parseInt(text.substr(comma + 1), -kMaxOrigin, kMaxOrigin, options.originY))
                   throw CLI::ValidationError(
                       "--origin", "bad value: " + text +
                                       " (the column and row of the world's pixel at the "
                                       "top left, as in --origin -40,25)");
           })
        ->type_name("X,Y");
    app.add_option_function<std::string>("--threads", [&options](const std::string& text) {
        if (!parseInt(text, 1, kMaxThreads, options.threads)) badValue("--threads", text);
    });
    app.add_option_function<std::string>("--simd", [&options](const std::string& text) {
        if (!parseSimdLevel(text, options.simd)) badValue("--simd", text);
        // Relies on the SimdLevel values ascending from the plainest level to the most demanding.
        // If the best level is sse2, avx2 compares greater and is refused, while literal passes.
        if (options.simd > bestSimdLevel())
            throw CLI::ValidationError(
                "--simd", std::string("this ") +
                              (bestSimdLevel() == SimdLevel::Literal ? "build" : "CPU") +
                              " does not have " + text);
    });
    app.add_flag("--every-frame", options.everyFrame);
    app.add_flag("--bench", options.bench);
    app.add_flag("--check", options.check);
    app.add_option_function<std::string>(
           "--explain",
           [&options](const std::string& text) {
               if (!parsePixel(text, options.explainX, options.explainY))
                   throw CLI::ValidationError(
                       "--explain",
                       "bad value: " + text +
                           " (the pixel's column and row, as in --explain 320,240)");
               options.explain = true;
           })
        ->type_name("X,Y");
    bool version = false;
    app.add_flag("--version", version);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Help is a requested result, so it goes to standard output with status 0. CallForHelp is
        // itself a ParseError, so its handler has to come first or help would be reported as a bad
        // argument.
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    } catch (const CLI::ParseError& error) {
        // The message may quote an argument.
        std::fprintf(stderr, "orbshade-render: %s\n%s", printable(error.what()).c_str(),
                     kUsage);
        return kExitUsage;
    }
    // Tested after the parse, so a malformed argument next to --version still fails, but before
    // the combination rules, which therefore do not apply to it.
    if (version) {
        std::printf("orbshade-render %s\n", ORBSHADE_VERSION);
        return 0;
    }
    // Takes fixed messages only. Text that may come from the user is printed elsewhere through
    // printable().
    const auto refuse = [](const char* problem) {
        std::fprintf(stderr, "orbshade-render: %s\n%s", problem, kUsage);
        return kExitUsage;
    };
    if (sceneFlag->count() > 0 && scenePosition->count() > 0)
        return refuse("the scene is named twice, by --scene and as an argument");
    // The count shows whether -o was given; the string cannot, since it starts out as frame.png.
    if (options.explain &&
        (outputFlag->count() > 0 || options.everyFrame || options.bench || options.check))
        return refuse(
            "--explain prints one pixel and renders no image: it takes no -o, "
            "--every-frame, --bench or --check");
    // --frames 0 only loads the scene and is exempt, or the default first frame of 1 would make it
    // fail. Otherwise at least one frame is left to render: with --frames 5, a first frame of 5
    // passes and 6 does not.
    if (options.frames > 0 && options.firstFrame > options.frames)
        return refuse("--first-frame is beyond the last frame, --frames");
    // Compares values, not presence, so an explicit --origin 0,0 is accepted.
    if (options.explain && (options.originX != 0 || options.originY != 0))
        return refuse(
            "--explain names a pixel of the image from the world's origin: it takes "
            "no --origin");
    // At most one of these two lines takes effect, given the check above; with neither,
    // options.scene keeps its default.
    if (sceneFlag->count() > 0) options.scene = sceneFileOf(sceneOption);
    if (scenePosition->count() > 0) options.scene = sceneFileOf(scenePositional);
    std::string problem;
    // Runs for the default name too, and even when no image will be written, so --check with an
    // unusable -o is refused. It also fills the two output flags that the next test needs.
    if (!parseOutputName(output, options.output, problem)) {
        std::fprintf(stderr, "orbshade-render: -o %s: %s\n%s", printable(output).c_str(),
                     printable(problem).c_str(), kUsage);
        return kExitUsage;
    }
    // A single plain file cannot hold the sequence: each frame would replace the one before.
    if (options.everyFrame && !options.output.toStandardOutput && !options.output.perFrame)
        return refuse(
            "--every-frame writes to -o - or to a name with a frame number, such "
            "as -o frames/orbit%04d.png");
    // Exit statuses are zero or more, and the caller stops on any of those, so a negative value
    // means go on.
    return -1;
}
