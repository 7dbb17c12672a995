#pragma once

#include <cstddef>

#include "render/scene.h"
#include "scenefile/scene_config.h"

constexpr const char* kDefaultSceneFile = "scene.txt";

// What a load gives: whether the scene may be rendered, and if not, the one
// "Mal formed Scene file : ..." message and what lay behind it at the file's
// level (CannotOpen or CannotRead with the system's error number, NotRegular,
// TooLarge, Malformed; None when the text parsed and its content was at
// fault).
struct SceneLoadResult {
    bool loaded = false;
    const char* message = nullptr;
    SceneFileFault fault = SceneFileFault::None;
    int readError = 0;
};

// Fill `scene` in place from a scene text in memory or from a scene file,
// printing nothing. A file is a regular file (scene_config.h); a raised `stop`
// ends its load early, refused as a read cut short.
SceneLoadResult loadSceneFromText(Scene& scene, const char* text, size_t size);
SceneLoadResult loadSceneFromFile(Scene& scene, const char* fileName,
                                  const ReadStop* stop = nullptr);
// From the bytes of a file read whole (readSceneFile); a read that failed is
// refused as a file without a Scene section, and the fault is the read's.
SceneLoadResult loadSceneFromBytes(Scene& scene, const SceneFileBytes& file);

// Prints a refused load's one "Mal formed Scene file : ..." line on standard
// output, where every program that loads a scene file says it.
void printSceneLoadMessage(const SceneLoadResult& result);

// Fills `scene` in place from the scene file. On the first fault it prints one
// "Mal formed Scene file : ..." line on standard output and returns false; such
// a scene is not to be rendered.
bool loadScene(Scene& scene, const char* fileName = kDefaultSceneFile);
