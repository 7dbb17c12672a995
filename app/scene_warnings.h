#pragma once

#include <string>
#include <vector>

#include "scenefile/scene_check.h"

struct ShellState;

// The warnings of a good load of a SCENE given, each as the checker prints it
// ("FILE:LINE: warning: TEXT"): they replace those of the last load, and go to
// standard error one line each. Notes only inform and are left out.
void takeSceneWarnings(ShellState& state, const std::vector<SceneDiagnostic>& diagnostics);

// "1 warning" or "N warnings" for the overlay, or nothing when there are none.
std::string warningCountLine(const ShellState& state);
