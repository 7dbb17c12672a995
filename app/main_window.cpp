#include "app/main_window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/scene_reload.h"
#include "app/scene_warnings.h"
#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "app/snapshot.h"
#include "frame/frame_renderer.h"
#include "image/atomic_file.h"
#include "platform/text_fit.h"
#include "render/sphere_motion.h"
#include "scenefile/load_failure.h"
#include "scenefile/scene_check.h"
#include "scenefile/scene_file_read.h"
#include "scenefile/scene_keys.h"
#include "scenefile/scene_loader.h"

ShellState& shellState() {
    static ShellState state;
    return state;
}

namespace {

constexpr uint32_t kFrameTimerId = 1;
constexpr uint32_t kFramePeriodMs = 16;
constexpr int32_t kPanStep = 16;
constexpr int32_t kLargePanStep = 128;  // with Shift
// Far enough for any scene a window shows, near enough that every sample
// coordinate stays exact in a float.
constexpr int32_t kFarthestView = 1 << 20;
constexpr uint32_t kNoticeMs = 3000;
constexpr uint32_t kMotionNoteMs = 5000;
constexpr uint64_t kQuitKey = 'Q';
// The error line of a failed load quotes the file, which may hold a value of
// millions of bytes: the overlay keeps this much of it, more than the widest
// screen shows.
constexpr size_t kLongestErrorLine = 400;

int64_t renderPixels(const ShellState& state) {
    return int64_t{state.renderWidth} * state.renderHeight;
}

int64_t monitorPixels(const ShellState& state) {
    return int64_t{state.monitorWidth} * state.monitorHeight;
}

// The part of the last frame that the client area shows: the frame cut to the
// client size.
int32_t visibleWidth(const ShellState& state) {
    return std::min(state.renderWidth, state.frameWidth);
}
int32_t visibleHeight(const ShellState& state) {
    return std::min(state.renderHeight, state.frameHeight);
}

// The client area from its top-left corner at the render size: a tick repaints
// all of it, and the time text is drawn from its corner, clipped to it.
PlatformRect renderArea(const ShellState& state) {
    return {0, 0, state.renderWidth, state.renderHeight};
}

Pixel* allocatePixels(int64_t count) {
    errno = 0;
    void* memory = std::calloc(static_cast<size_t>(count), sizeof(Pixel));
    if (memory == nullptr && errno == 0) errno = ENOMEM;
    return static_cast<Pixel*>(memory);
}

// The buffer of `count` pixels in place of the old one, whose frame goes with
// it; false, and the old one kept, when it cannot be had. Made before the old
// one is freed, it has an address of its own: the frame renderer, which knows
// the last frame by its pixels' address, renders the next one anew.
bool replacePixelBuffer(ShellState& state, int64_t count) {
    Pixel* pixels = allocatePixels(count);
    if (pixels == nullptr) return false;
    std::free(state.pixelBuffer);
    state.pixelBuffer = pixels;
    state.pixelCapacity = count;
    state.frameWidth = 0;
    state.frameHeight = 0;
    return true;
}

// A client area with more pixels than the buffer (sized beyond the monitor, or
// moved to a larger one) gets a larger buffer here, between frames. If that
// fails, frames are skipped until the area fits again.
void growPixelBuffer(ShellState& state) {
    const int64_t needed = renderPixels(state);
    if (state.pixelBuffer == nullptr || needed <= state.pixelCapacity) return;
    if (!replacePixelBuffer(state, needed)) {
        if (!state.growthFailureReported) std::perror(shellText::kMallocFailed);
        state.growthFailureReported = true;
    }
}

// A buffer grown far beyond what the client needs now (sized up to 16000 x
// 16000 and back) is given back before the next frame: when it holds more
// than four times the client area and the monitor, it goes back to the larger
// of the two. Without memory for that, the large one stays.
void shrinkPixelBuffer(ShellState& state) {
    const int64_t wanted = std::max(renderPixels(state), monitorPixels(state));
    if (state.pixelBuffer == nullptr || state.pixelCapacity / 4 <= wanted) return;
    replacePixelBuffer(state, wanted);
}

// A frame under way, which a pending close or new size drops once it has run
// for `dropAfter`: a frame quicker than that ends as it would have, so that
// dragging the border of an ordinary scene's window still shows frames, and
// one that takes seconds gives way within about a tenth of one.
struct FrameUnderWay {
    WindowHandle window;
    std::chrono::steady_clock::time_point start;
    std::chrono::milliseconds dropAfter;
};

bool closeOrResizePending(void* frame) {
    const FrameUnderWay& f = *static_cast<const FrameUnderWay*>(frame);
    return std::chrono::steady_clock::now() - f.start >= f.dropAfter &&
           platformCloseOrResizePending(f.window, kQuitKey);
}

// The error line of a load, cut once to kLongestErrorLine bytes at a whole
// character and marked as cut.
void boundErrorLine(ShellState& state) {
    std::string& line = state.loadError;
    if (line.size() <= kLongestErrorLine) return;
    const size_t keep = kLongestErrorLine - std::strlen(kCutMark);
    line.resize(size_t(wholeCharacterPrefix(line.data(), int32_t(keep + 1), int32_t(keep))));
    line += kCutMark;
    line.shrink_to_fit();
}

void showNotice(ShellState& state, std::string text, uint32_t forMs = kNoticeMs) {
    state.notice = std::move(text);
    state.noticeUntil = state.lastTick + forMs;
}

// As moveSpheres moves them: a scene of exactly three spheres.
bool spheresMove(const Scene& scene) { return scene.spheres.size() == 3; }

// A scene that moves says so at first: its spheres drift out of the picture
// within a second.
void noteMotion(ShellState& state) {
    if (!spheresMove(*state.scene)) return;
    state.lastTick = platformTickCount();
    showNotice(state, shellText::kThreeSpheresMove, kMotionNoteMs);
}

// A scene named on the command line opens at its own image size, as far as the
// monitor holds it.
void fitClientToScene(WindowHandle window, const ShellState& state) {
    const Scene& scene = *state.scene;
    if (state.options.sceneGiven && scene.width > 0 && scene.height > 0)
        platformSetClientSize(window, std::min(scene.width, state.monitorWidth),
                              std::min(scene.height, state.monitorHeight));
}

int64_t onCreate(WindowHandle window) {
    ShellState& state = shellState();
    const char* file = state.options.sceneFile.c_str();
    // Read once for the load, its cause and its check, as a reload reads it: a
    // larger file in pieces, which the cause and the check read again.
    const SceneFileBytes bytes =
        readSceneFile(file, SceneFileKinds::RegularOnly, kLoadAtOnceBytes);
    const bool whole = bytes.fault != SceneFileFault::TooLarge;
    const SceneLoadResult load =
        whole ? loadSceneFromBytes(*state.scene, bytes) : loadSceneFromFile(*state.scene, file);
    const CheckedText text = whole ? CheckedText{&bytes} : CheckedText{};
    if (!load.loaded && !state.options.watch) {
        printSceneLoadMessage(load);
        std::printf("%s", shellText::kSceneFailed);
        std::fflush(stdout);
        reportSceneLoadFailure(shellText::kDiagnosticPrefix, file, load, folderOf(file), text);
        return -1;
    }
    if (load.loaded) {
        state.sceneLoaded = true;
        state.fileSpheres = state.scene->spheres;
        if (state.options.sceneGiven)
            takeSceneWarnings(state, whole ? checkSceneText(bytes.bytes.data(), bytes.bytes.size())
                                           : checkSceneFile(file));
    } else {
        // Watched, a scene that does not load opens a window all the same, black
        // under the error line, at the size the file gives if it gets that far;
        // the first save that loads begins the frames.
        printSceneLoadMessage(load);
        state.loadError =
            reportSceneLoadFailure(shellText::kDiagnosticPrefix, file, load, folderOf(file), text);
        boundErrorLine(state);
        Scene& partial = *state.scene;
        const bool sized = partial.width > 0 && partial.height > 0;
        const int32_t width = sized ? partial.width : sceneKeys::kDefaultImageWidth;
        const int32_t height = sized ? partial.height : sceneKeys::kDefaultImageHeight;
        partial = Scene{};
        partial.width = width;
        partial.height = height;
        state.fitToFirstLoad = true;
    }
    state.renderWidth = state.scene->width;
    state.renderHeight = state.scene->height;

    const PlatformRect monitor = platformMonitorRect(window);
    state.monitorWidth = std::abs(monitor.right - monitor.left);
    state.monitorHeight = std::abs(monitor.bottom - monitor.top);

    const int64_t pixels = int64_t{state.monitorWidth} * state.monitorHeight;
    state.pixelBuffer = allocatePixels(pixels);
    if (state.pixelBuffer != nullptr) {
        state.pixelCapacity = pixels;
        platformSetTimer(window, kFrameTimerId, kFramePeriodMs);
    } else {
        std::perror(shellText::kMallocFailed);
    }

    fitClientToScene(window, state);
    if (state.options.watch) state.watch = watchSceneFile(file);
    // A scene given may start still.
    if (state.options.sceneGiven) {
        state.paused = state.options.paused;
        noteMotion(state);
    }
    return 0;
}

// The client size becomes the render size, which the next tick renders at; the
// frame already in the buffer keeps its own size.
int64_t onSize(uint64_t /*kind of change: minimizing gives 0 x 0*/, int64_t lParam) {
    ShellState& state = shellState();
    state.renderWidth = static_cast<int32_t>(lParam & 0xFFFF);
    state.renderHeight = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
    state.frameStale = true;
    growPixelBuffer(state);
    return 0;
}

void panView(ShellState& state, int32_t dx, int32_t dy) {
    state.viewX = std::clamp(state.viewX + dx, -kFarthestView, kFarthestView);
    state.viewY = std::clamp(state.viewY + dy, -kFarthestView, kFarthestView);
}

// Saves what the client area shows of the last frame: the frame cut to the
// client size.
void saveFrame(ShellState& state) {
    const int32_t width = visibleWidth(state);
    const int32_t height = visibleHeight(state);
    if (state.pixelBuffer == nullptr || width <= 0 || height <= 0) {
        std::fprintf(stderr, "%s\n", shellText::kNothingToSave);
        showNotice(state, shellText::kNothingToSave);
        return;
    }
    // Its rows one after the other, as the snapshot takes them.
    Pixel* visible = state.pixelBuffer;
    if (width < state.frameWidth) {
        visible = allocatePixels(int64_t{width} * height);
        if (visible == nullptr) {
            std::perror(shellText::kMallocFailed);
            return;
        }
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(visible + int64_t{y} * width,
                        state.pixelBuffer + int64_t{y} * state.frameWidth,
                        size_t(width) * sizeof(Pixel));
    }
    const SnapshotResult saved = saveSnapshot(visible, width, height, state.snapshotNumber);
    if (visible != state.pixelBuffer) std::free(visible);
    showNotice(state, saved.line);
}

// Keys other than Escape change only the shell's own state; the next tick
// renders and repaints with it.
int64_t onKeyDown(WindowHandle window, uint64_t wParam) {
    ShellState& state = shellState();
    state.frameStale = true;
    const int32_t step = platformShiftHeld() ? kLargePanStep : kPanStep;
    switch (wParam) {
        case kKeyEscape:
            // Each press swaps the framed and the borderless style, and both go
            // topmost to the screen origin with the monitor's size.
            state.storedStyle = platformSetWindowStyle(window, state.storedStyle);
            platformSetWindowPosTopmost(window, 0, 0, state.monitorWidth, state.monitorHeight);
            break;
        case kKeySpace:
            state.paused = !state.paused;
            break;
        case 'R':
            state.scene->spheres = state.fileSpheres;
            break;
        case 'S':
            saveFrame(state);
            break;
        case kKeyF5:
            reloadScene(state);
            boundErrorLine(state);
            break;
        case kQuitKey:
            platformRequestClose(window);
            break;
        case kKeyLeft:
            panView(state, -step, 0);
            break;
        case kKeyRight:
            panView(state, step, 0);
            break;
        case kKeyUp:
            panView(state, 0, -step);
            break;
        case kKeyDown:
            panView(state, 0, step);
            break;
        case kKeyHome:
            state.viewX = 0;
            state.viewY = 0;
            break;
        default:
            break;
    }
    return 0;
}

int64_t onDestroy() {
    platformPostQuit(0);
    return 0;
}

// A tick of a window on a SCENE given renders nothing while the buffer holds
// the last frame whole at the render size and nothing has changed it since.
bool mayRest(const ShellState& state) {
    return state.options.sceneGiven && !state.frameStale &&
           state.frameWidth == state.renderWidth && state.frameHeight == state.renderHeight;
}

// The file's part of a tick at `now`: a saved scene is loaded, and a load
// begun or taken makes the frame stale. Returns whether a line of the overlay
// changed without a load (the watch down or back, a load's error shown once
// its save has settled, a notice over).
bool followSceneFile(ShellState& state, uint32_t now) {
    const int64_t reloads = state.reloads;
    const bool loading = state.backgroundLoad != nullptr;
    const std::string watchDown = state.watchDown;
    const std::string loadError = state.loadError;
    reloadIfSaved(state, now);
    boundErrorLine(state);
    if (state.reloads != reloads || (loading && !state.backgroundLoad))
        state.frameStale = true;
    // A load's error may come a while after the load (once the save settles).
    bool linesChanged = state.watchDown != watchDown || state.loadError != loadError;
    if (!state.notice.empty() && static_cast<int32_t>(now - state.noticeUntil) >= 0) {
        state.notice.clear();
        linesChanged = true;
    }
    return linesChanged;
}

int64_t onTimer(WindowHandle window) {
    ShellState& state = shellState();
    // Before a scene has loaded, a tick only follows the file.
    if (!state.sceneLoaded) {
        state.lastTick = platformTickCount();
        if (followSceneFile(state, state.lastTick)) platformInvalidate(window, renderArea(state));
        if (!state.sceneLoaded) return 0;
    }
    // The first good load (of a save or F5) of a window that opened without a
    // scene gives the window the scene's size.
    if (state.fitToFirstLoad) {
        state.fitToFirstLoad = false;
        fitClientToScene(window, state);
        noteMotion(state);
    }
    Scene& scene = *state.scene;
    // Only when the buffer could not grow to the client size: skip the frame.
    if (renderPixels(state) > state.pixelCapacity) return 0;
    shrinkPixelBuffer(state);
    if (mayRest(state)) {
        state.lastTick = platformTickCount();
        if (followSceneFile(state, state.lastTick))
            platformInvalidate(window, renderArea(state));
        return 0;
    }

    const uint32_t start = platformTickCount();
    state.lastTick = start;
    // The buffer holds the last frame, which the next may keep where it can. A
    // close or a new size that comes meanwhile drops the frame, which the buffer
    // then holds in part: the paint shows black until the next one.
    FrameUnderWay frame{window, std::chrono::steady_clock::now(),
                        std::chrono::milliseconds(state.dropFramesAfterMs)};
    if (!renderFrame(scene, state.renderWidth, state.renderHeight, state.pixelBuffer,
                     state.prepared, bestSimdLevel(), kRenderThreads, state.viewX, state.viewY,
                     FramePixels::kHoldLastFrame, FrameCancel{closeOrResizePending, &frame})) {
        state.frameWidth = 0;
        state.frameHeight = 0;
        state.frameStale = true;
        platformInvalidate(window, renderArea(state));
        return 0;
    }
    state.frameWidth = state.renderWidth;
    state.frameHeight = state.renderHeight;
    state.frameStale = false;
    ++state.framesRendered;
    const uint32_t elapsed = platformTickCount() - start;  // right across the wrap
    std::snprintf(state.timeText, sizeof state.timeText, shellText::kTimeFormat,
                  static_cast<int32_t>(elapsed));
    // The frame shows the scene before this tick's move.
    if (!state.paused && spheresMove(scene)) {
        moveSpheres(scene);
        state.frameStale = true;
    }
    // A saved scene replaces this one before the next frame.
    followSceneFile(state, start);
    platformInvalidate(window, renderArea(state));
    return 0;
}

// The last frame at the size it was rendered at, its rows read with their own
// length, as far as the client area reaches, and black for the rest of the
// area; all black before the first frame.
void presentFrame(PaintHandle paint, const ShellState& state) {
    const int32_t w = state.renderWidth;
    const int32_t h = state.renderHeight;
    const int32_t fw = state.frameWidth;
    const int32_t fh = state.frameHeight;
    const int64_t framePixels = int64_t{fw} * fh;
    if (state.pixelBuffer == nullptr || framePixels == 0 ||
        framePixels > state.pixelCapacity) {
        platformPresent(paint, nullptr, w, h, w);
        return;
    }
    platformPresent(paint, state.pixelBuffer, visibleWidth(state), visibleHeight(state), fw);
    if (w > fw) platformFillBlack(paint, PlatformRect{fw, 0, w, h});
    if (h > fh) platformFillBlack(paint, PlatformRect{0, fh, w < fw ? w : fw, h});
}

// The lines below the frame time, one for each state that is not the plain
// one: paused, panned, a notice, a scene that did not load, the warnings of
// one that did (how many, and the first), a watch that is down.
void drawOverlay(PaintHandle paint, const ShellState& state) {
    char view[64] = {};
    if (state.viewX != 0 || state.viewY != 0)
        std::snprintf(view, sizeof view, shellText::kViewAt, state.viewX, state.viewY);
    const std::string warningCount = warningCountLine(state);
    const char* lines[] = {state.paused ? shellText::kPaused : "",
                           view,
                           state.notice.c_str(),
                           state.loadError.c_str(),
                           warningCount.c_str(),
                           state.warnings.empty() ? "" : state.warnings.front().c_str(),
                           state.watchDown.c_str()};
    int32_t lineHeight = 0;
    int32_t row = 1;  // the frame time holds the first line
    for (const char* line : lines) {
        if (*line == '\0') continue;
        if (lineHeight == 0) lineHeight = platformLineHeight(paint);
        PlatformRect box = renderArea(state);
        box.top = row * lineHeight;
        if (box.top < box.bottom)
            platformDrawText(paint, line, static_cast<int32_t>(std::strlen(line)), box);
        ++row;
    }
}

int64_t onPaint(WindowHandle window) {
    const ShellState& state = shellState();
    const PaintHandle paint = platformBeginPaint(window);
    presentFrame(paint, state);
    platformDrawText(paint, state.timeText, static_cast<int32_t>(std::strlen(state.timeText)),
                     renderArea(state));
    drawOverlay(paint, state);
    platformEndPaint(window, paint);
    return 0;
}

}  // namespace

int64_t mainWindowProc(WindowHandle window, uint32_t message, uint64_t wParam,
                       int64_t lParam) {
    ShellState& state = shellState();
    if (!state.scene) state.scene.emplace();
    switch (message) {
        case message::kCreate:
            return onCreate(window);
        case message::kDestroy:
            return onDestroy();
        case message::kSize:
            return onSize(wParam, lParam);
        case message::kPaint:
            return onPaint(window);
        case message::kKeyDown:
            return onKeyDown(window, wParam);
        case message::kTimer:
            return onTimer(window);
        default:
            return platformDefaultProc(window, message, wParam, lParam);
    }
}

int runShell(int showMode) { return runShell(showMode, ShellOptions{}); }

int runShell(int showMode, const ShellOptions& options) {
    shellState().options = options;
    const WindowClass windowClass{shellText::kName, mainWindowProc,
                                  shellText::kRegistrationFailed};
    if (!platformRegisterClass(windowClass)) return kExitFailure;
    const std::string title = windowTitle(options);
    const WindowHandle window =
        platformCreateWindow(shellText::kName, title.c_str(), windowStyle::kOverlappedWindow);
    // No window: the scene did not load, and the messages are out.
    if (window == nullptr) return kExitFailure;
    platformShowWindow(window, showMode);
    platformUpdateWindow(window);
    PlatformMessage message;
    while (platformGetMessage(message)) platformDispatchMessage(message);
    stopLoading(shellState());
    stopWatchingSceneFile(shellState());
    return static_cast<int32_t>(message.wParam);
}

int shellMain(int argc, const char* const* argv, int showMode) {
    ShellOptions options;
    if (const int status = parseShellOptions(argc, argv, options); status >= 0) return status;
#ifdef SIGPIPE
    // A reader of the window's lines that has gone (`orbshade | head -n 1`)
    // costs those lines, not the window.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // A signal that ends the window removes a snapshot in flight.
    AtomicFile::removeTemporaryOnSignals();
    return runShell(showMode, options);
}
