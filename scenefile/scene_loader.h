#pragma once

#include "render/scene.h"

constexpr const char* kDefaultSceneFile = "scene.txt";

// Fills `scene` in place from the scene file. On the first fault it prints one
// "Mal formed Scene file : ..." line on standard output and returns false; such
// a scene is not to be rendered.
bool loadScene(Scene& scene, const char* fileName = kDefaultSceneFile);
