#include "app/main_window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "frame/frame_renderer.h"
#include "render/sphere_motion.h"
#include "scenefile/scene_loader.h"

ShellState& shellState() {
    static ShellState state;
    return state;
}

namespace {

constexpr uint32_t kFrameTimerId = 1;
constexpr uint32_t kFramePeriodMs = 16;

int64_t renderPixels(const Scene& scene) { return int64_t{scene.width} * scene.height; }

// The client area from its top-left corner at the render size: a tick repaints
// all of it, and the time text is drawn from its corner, clipped to it.
PlatformRect renderArea(const Scene& scene) { return {0, 0, scene.width, scene.height}; }

Pixel* allocatePixels(int64_t count) {
    errno = 0;
    void* memory = std::calloc(static_cast<size_t>(count), sizeof(Pixel));
    if (memory == nullptr && errno == 0) errno = ENOMEM;
    return static_cast<Pixel*>(memory);
}

// A client area with more pixels than the buffer (sized beyond the monitor, or
// moved to a larger one) gets a larger buffer here, between frames. If that
// fails, frames are skipped until the area fits again.
void growPixelBuffer(ShellState& state) {
    const int64_t needed = renderPixels(*state.scene);
    if (state.pixelBuffer == nullptr || needed <= state.pixelCapacity) return;
    Pixel* larger = allocatePixels(needed);
    if (larger == nullptr) {
        if (!state.growthFailureReported) std::perror(shellText::kMallocFailed);
        state.growthFailureReported = true;
        return;
    }
    std::free(state.pixelBuffer);
    state.pixelBuffer = larger;
    state.pixelCapacity = needed;
}

int64_t onCreate(WindowHandle window) {
    ShellState& state = shellState();
    if (!loadScene(*state.scene)) {
        std::printf("%s", shellText::kSceneFailed);
        std::fflush(stdout);
        return -1;
    }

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
    return 0;
}

// The client size becomes the scene's render size, which the next tick renders
// at; the frame already in the buffer keeps its own size.
int64_t onSize(uint64_t /*kind of change: minimizing gives 0 x 0*/, int64_t lParam) {
    ShellState& state = shellState();
    state.scene->width = static_cast<int32_t>(lParam & 0xFFFF);
    state.scene->height = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
    growPixelBuffer(state);
    return 0;
}

int64_t onKeyDown(WindowHandle window, uint64_t wParam) {
    if (wParam == kKeyEscape) {
        // Each press swaps the framed and the borderless style, and both go
        // topmost to the screen origin with the monitor's size.
        ShellState& state = shellState();
        state.storedStyle = platformSetWindowStyle(window, state.storedStyle);
        platformSetWindowPosTopmost(window, 0, 0, state.monitorWidth, state.monitorHeight);
    }
    return 0;
}

int64_t onDestroy() {
    platformPostQuit(0);
    return 0;
}

int64_t onTimer(WindowHandle window) {
    ShellState& state = shellState();
    Scene& scene = *state.scene;
    // Only when the buffer could not grow to the client size: skip the frame.
    if (renderPixels(scene) > state.pixelCapacity) return 0;

    const uint32_t start = platformTickCount();
    renderFrame(scene, state.pixelBuffer);
    state.frameWidth = scene.width;
    state.frameHeight = scene.height;
    const uint32_t elapsed = platformTickCount() - start;  // right across the wrap
    std::snprintf(state.timeText, sizeof state.timeText, shellText::kTimeFormat,
                  static_cast<int32_t>(elapsed));
    // The frame shows the scene before this tick's move.
    moveSpheres(scene);
    platformInvalidate(window, renderArea(scene));
    return 0;
}

// The last frame at the size it was rendered at, so that its rows are read
// with their own length, and black for the rest of the client area; all black
// before the first frame.
void presentFrame(PaintHandle paint, const ShellState& state) {
    const int32_t w = state.scene->width;
    const int32_t h = state.scene->height;
    const int32_t fw = state.frameWidth;
    const int32_t fh = state.frameHeight;
    const int64_t framePixels = int64_t{fw} * fh;
    if (state.pixelBuffer == nullptr || framePixels == 0 ||
        framePixels > state.pixelCapacity) {
        platformPresent(paint, nullptr, w, h);
        return;
    }
    platformPresent(paint, state.pixelBuffer, fw, fh);
    if (w > fw) platformFillBlack(paint, PlatformRect{fw, 0, w, h});
    if (h > fh) platformFillBlack(paint, PlatformRect{0, fh, w < fw ? w : fw, h});
}

int64_t onPaint(WindowHandle window) {
    const ShellState& state = shellState();
    const PaintHandle paint = platformBeginPaint(window);
    presentFrame(paint, state);
    platformDrawText(paint, state.timeText, static_cast<int32_t>(std::strlen(state.timeText)),
                     renderArea(*state.scene));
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

int runShell(int showMode) {
    const WindowClass windowClass{shellText::kName, mainWindowProc,
                                  shellText::kRegistrationFailed};
    if (!platformRegisterClass(windowClass)) return 1;
    const WindowHandle window = platformCreateWindow(shellText::kName, shellText::kName,
                                                     windowStyle::kOverlappedWindow);
    if (window == nullptr) return 1;  // the scene did not load; the messages are out
    platformShowWindow(window, showMode);
    platformUpdateWindow(window);
    PlatformMessage message;
    while (platformGetMessage(message)) platformDispatchMessage(message);
    return static_cast<int32_t>(message.wParam);
}
