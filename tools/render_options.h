#pragma once

#include <string>

#include "frame/frame_renderer.h"
#include "scenefile/exit_status.h"
#include "scenefile/scene_loader.h"
#include "tools/output_name.h"

struct RenderOptions {
    std::string scene = kDefaultSceneFile;  // a file, or a folder holding scene.txt
    OutputName output;
    bool hasSize = false;
    int width = 0;
    int height = 0;
    int frames = 1;
    int firstFrame = 1;  // frames firstFrame .. frames are rendered
    int originX = 0;     // the world's pixel at the image's top left corner
    int originY = 0;
    int threads = kRenderThreads;
    SimdLevel simd = bestSimdLevel();
    bool bench = false;
    bool check = false;
    bool everyFrame = false;  // every frame to -o, also to standard output
    bool explain = false;     // explain the pixel at column explainX, row explainY
    int explainX = 0;
    int explainY = 0;
};

// Reads the command line. Returns -1 when the program is to go on with
// `options`; otherwise the exit status, after the help or the version on
// standard output (0), or the fault and the usage on standard error (2).
int parseRenderOptions(int argc, char** argv, RenderOptions& options);
