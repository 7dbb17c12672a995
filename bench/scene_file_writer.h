#pragma once

#include <string>

#include "render/scene.h"

// A scene as scene-file text that orbshade-render and the window load back to the
// same records, provided that every value is a float that nine significant digits
// give back exactly (as the benchmark scenes' short binary fractions are).
// `comment` heads the text as // lines.
std::string sceneFileText(const Scene& scene, const std::string& comment);

// Writes that text to `path`; false, with errno set, when it cannot.
bool writeSceneFile(const std::string& path, const Scene& scene, const std::string& comment);
