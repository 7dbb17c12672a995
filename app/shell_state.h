#pragma once

#include <cstdint>
#include <optional>

#include "frame/frame_renderer.h"
#include "platform/platform.h"
#include "render/scene.h"

// The state that the window's handlers share for the life of the process. Only
// the main thread touches it, and never while a frame renders.
struct ShellState {
    // Made on the window procedure's first entry. Its width and height, set to
    // the client size by each size message, are the one render size: ticks render
    // at it, paints cover it and clip the time text to it.
    std::optional<Scene> scene;
    Pixel* pixelBuffer = nullptr;  // zero-filled, so that it shows black before a frame
    int64_t pixelCapacity = 0;     // pixels that pixelBuffer holds
    int32_t monitorWidth = 0;
    int32_t monitorHeight = 0;
    // The size of the frame in pixelBuffer, 0 x 0 before the first one: a paint
    // shows it at that size, whatever the client size is by then.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    uint32_t storedStyle = windowStyle::kChild | windowStyle::kVisible;
    char timeText[80] = {};
    bool growthFailureReported = false;
};

ShellState& shellState();
