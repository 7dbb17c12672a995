#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "render/frame_renderer.h"
#include "render/sphere_motion.h"

int64_t onTimer(WindowHandle window) {
    ShellState& state = shellState();
    // Only when the buffer could not grow to the client size: skip the frame.
    if (int64_t{state.bitmapWidth} * state.bitmapHeight > state.pixelCapacity) return 0;

    const uint32_t start = platformTickCount();
    renderFrame(*state.scene, state.pixelBuffer);
    const uint32_t elapsed = platformTickCount() - start;  // right across the wrap
    std::snprintf(state.timeText, sizeof state.timeText, shellText::kTimeFormat,
                  static_cast<int32_t>(elapsed));
    // The frame shows the scene before this tick's move.
    moveSpheres(*state.scene);
    platformInvalidate(window, state.textRect);
    return 0;
}

void presentFrame(PaintHandle paint) {
    const ShellState& state = shellState();
    const int32_t w = state.bitmapWidth;
    const int32_t h = state.bitmapHeight;
    // Without a buffer that holds the frame, the area shows black.
    const bool fits = state.pixelBuffer != nullptr && int64_t{w} * h <= state.pixelCapacity;
    platformPresent(paint, fits ? state.pixelBuffer : nullptr, w, h);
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
