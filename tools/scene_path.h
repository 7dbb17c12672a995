#pragma once

#include <string>

// The scene file that a command line names: the name itself, or for a folder
// the scene.txt inside it (which the loader then reports if it is missing).
std::string sceneFileOf(const std::string& name);
