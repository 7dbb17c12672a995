#include "app/main_window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "scenefile/scene_loader.h"

ShellState& shellState() {
    static ShellState state;
    return state;
}

namespace {

constexpr uint32_t kFrameTimerId = 1;
constexpr uint32_t kFramePeriodMs = 16;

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
    const int64_t needed = int64_t{state.bitmapWidth} * state.bitmapHeight;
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

}  // namespace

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

int64_t onSize(uint64_t /*kind of change: minimizing gives 0 x 0*/, int64_t lParam) {
    ShellState& state = shellState();
    const int32_t width = static_cast<int32_t>(lParam & 0xFFFF);
    const int32_t height = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
    state.textRect.right = state.bitmapWidth = state.scene->width = width;
    state.textRect.bottom = state.bitmapHeight = state.scene->height = height;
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
