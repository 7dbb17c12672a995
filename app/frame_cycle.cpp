#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "frame/frame_renderer.h"
#include "render/sphere_motion.h"

int64_t onTimer(WindowHandle window) {
    ShellState& state = shellState();
    // Only when the buffer could not grow to the client size: skip the frame.
    if (int64_t{state.bitmapWidth} * state.bitmapHeight > state.pixelCapacity) return 0;

    const uint32_t start = platformTickCount();
    renderFrame(*state.scene, state.pixelBuffer);
    state.frameWidth = state.bitmapWidth;
    state.frameHeight = state.bitmapHeight;
    const uint32_t elapsed = platformTickCount() - start;  // right across the wrap
    std::snprintf(state.timeText, sizeof state.timeText, shellText::kTimeFormat,
                  static_cast<int32_t>(elapsed));
    // The frame shows the scene before this tick's move.
    moveSpheres(*state.scene);
    platformInvalidate(window, state.textRect);
    return 0;
}

// The last frame at the size it was rendered at, so that its rows are read
// with their own length, and black for the rest of the client area; all black
// before the first frame.
void presentFrame(PaintHandle paint) {
    const ShellState& state = shellState();
    const int32_t w = state.bitmapWidth;
    const int32_t h = state.bitmapHeight;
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
    ShellState& state = shellState();
    const PaintHandle paint = platformBeginPaint(window);
    presentFrame(paint);
    platformDrawText(paint, state.timeText, static_cast<int32_t>(std::strlen(state.timeText)),
                     state.textRect);
    platformEndPaint(window, paint);
    return 0;
}
