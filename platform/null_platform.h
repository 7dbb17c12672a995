#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

// The null backend: no display. It drives the shell's real handlers from a
// scripted message queue and records every platform call, every presented
// frame and every drawn text, for tests.
struct NullPlatform {
    struct Frame {
        std::vector<uint32_t> pixels;  // empty when the area was painted black
        int32_t width = 0;
        int32_t height = 0;
    };

    // Set up by the test.
    bool registrationSucceeds = true;
    PlatformRect monitor{0, 0, 1920, 1080};
    int32_t clientWidth = 640;  // the client size that creation reports
    int32_t clientHeight = 480;
    std::deque<PlatformMessage> queue;  // handed out by platformGetMessage in order
    std::deque<uint32_t> ticks;         // successive tick counts; then the last again
    bool shiftHeld = false;             // during the key messages that follow
    // The X server's default font: lines this high, every glyph this wide.
    int32_t lineHeight = 13;
    int32_t charWidth = 6;
    // While a frame renders: a close or a size message waits from this ask on
    // (1: the first), none when 0.
    int64_t pendingFromAsk = 0;

    // Recorded.
    std::vector<std::string> calls;
    std::string title;  // of the window made
    std::vector<Frame> frames;
    std::vector<std::string> texts;  // as the shell passed them
    std::vector<std::string> shown;  // what each showed: the part that fits its box
    int64_t pendingAsks = 0;         // platformCloseOrResizePending calls
    uint32_t style = 0;
    bool timerRunning = false;
    bool destroyed = false;
    bool quitPosted = false;
    int quitCode = 0;
    WindowProc procedure = nullptr;
    uint32_t lastTick = 0;
};

NullPlatform& nullPlatform();
// Forgets everything: a fresh platform for the next test.
void resetNullPlatform();
// The one window that the null backend makes.
WindowHandle nullWindow();
