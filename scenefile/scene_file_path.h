#pragma once

#include <string>

// The scene file that a command line names, for both programs alike: the name
// itself, or for a folder the scene.txt inside it (which the loader then
// reports if it is missing). On Windows the two are joined by a backslash when
// the name is written with them, else by a slash.
std::string sceneFileOf(const std::string& name);
