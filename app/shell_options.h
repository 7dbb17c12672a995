#pragma once

#include <string>

#include "scenefile/exit_status.h"
#include "scenefile/scene_loader.h"

// What the window program is told on its command line: `orbshade [--watch]
// [--paused] [SCENE]`. Without a SCENE it reads "scene.txt" from the current folder and
// opens as it always has.
struct ShellOptions {
    std::string sceneFile = kDefaultSceneFile;
    bool sceneGiven = false;  // then the title names the file, and the window its image size
    bool watch = false;       // reload the scene whenever its file is saved
    bool paused = false;      // start with the motion paused (only with a SCENE)
};

// Reads the arguments into `options` and returns -1 to go on; after --help or
// --version (printed on standard output) returns 0, after a usage error
// (printed on standard error) kExitUsage. A SCENE that is a folder stands for
// its scene.txt. --paused asks for a SCENE: without one the window is the plain
// one, which knows no options of the scene's.
int parseShellOptions(int argc, const char* const* argv, ShellOptions& options);

// The window's title: "Orbshade", or "Orbshade - FILE" for a scene given.
std::string windowTitle(const ShellOptions& options);
