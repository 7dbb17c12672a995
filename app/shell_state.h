#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/background_load.h"
#include "app/shell_options.h"
#include "frame/frame_renderer.h"
#include "platform/file_watch.h"
#include "platform/platform.h"
#include "render/packet/prepared_scene.h"
#include "render/scene.h"

// The state that the window's handlers share for the life of the process. Only
// the main thread touches it, and never while a frame renders; a background
// load's thread touches only what that load holds.
struct ShellState {
    // Made on the window procedure's first entry; as loaded, but for the spheres
    // that the ticks move.
    std::optional<Scene> scene;
    // Whether a scene has loaded: before, a window on a SCENE given with --watch
    // that did not load shows black under the error line, renders nothing and
    // takes the scene's size at its first good load.
    bool sceneLoaded = false;
    bool fitToFirstLoad = false;
    // The one render size: the scene's image size once it is loaded, then the
    // client size of each size message. Ticks render at it, paints cover it and
    // clip the time text to it.
    int32_t renderWidth = 0;
    int32_t renderHeight = 0;
    Pixel* pixelBuffer = nullptr;  // zero-filled, so that it shows black before a frame
    int64_t pixelCapacity = 0;     // pixels that pixelBuffer holds
    int32_t monitorWidth = 0;
    int32_t monitorHeight = 0;
    // The size of the frame in pixelBuffer, 0 x 0 before the first one and
    // while the buffer holds none whole: a paint shows it at that size, as far
    // as the client area reaches, whatever the client size is by then.
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    uint32_t storedStyle = windowStyle::kChild | windowStyle::kVisible;
    char timeText[80] = {};
    bool growthFailureReported = false;

    // The command line, set before the window is made.
    ShellOptions options;
    // The spheres where the file puts them, for a restart.
    std::vector<Sphere> fileSpheres;
    PreparedScene prepared;  // the packet kernels' form of the scene, reused
    bool paused = false;     // the spheres stay where they are; frames still render
    // The world pixel at the view's top-left corner: (0, 0) unless panned.
    int32_t viewX = 0;
    int32_t viewY = 0;
    uint32_t lastTick = 0;  // the tick count at the start of the latest frame or rest
    // A window on a SCENE given renders only while this holds: set by all that
    // changes what a frame shows (a load, a size, a key, spheres that move, a
    // frame dropped), cleared once a frame has rendered whole. Ticks in
    // between keep the last frame and repaint only text that changed.
    bool frameStale = true;
    int64_t framesRendered = 0;  // frames rendered whole

    // Reloading: the file's watch (with --watch), a save seen but not yet
    // loaded and when it was seen first and last, and the line of the last
    // failed load, shown until a load succeeds.
    FileWatchHandle watch = nullptr;
    std::string watchDown;  // while the watch is down, the line that says so
    bool savePending = false;
    uint32_t firstSaveSeen = 0;
    uint32_t lastSaveSeen = 0;
    std::string loadError;
    // With a SCENE given, the warnings of the last good load, as the checker
    // prints them; none after a failed one, whose error says what is wrong now.
    std::vector<std::string> warnings;
    // While a save settles (one was seen less than kReloadSettleMs ago), the
    // line of a load that failed meanwhile, shown only if no load follows it.
    bool saveSettling = false;
    std::string heldLoadError;
    int64_t reloads = 0;  // loads begun after the first, good or not
    // The load of a large file under way beside the frames, and whether a
    // reload was asked for meanwhile.
    std::unique_ptr<BackgroundLoad> backgroundLoad;
    bool reloadAfterLoad = false;

    // A line shown for a while: the name of the frame saved last, or why it
    // was not saved.
    std::string notice;
    uint32_t noticeUntil = 0;
    int snapshotNumber = 1;  // the first number that the next snapshot tries
    // How long a frame runs before a pending close or new size may drop it
    // (tests set 0, so that any pending one does).
    uint32_t dropFramesAfterMs = 50;
};

ShellState& shellState();
