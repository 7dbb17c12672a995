/*
 * Keeps a load's warnings as formatted lines in the shell state, echoes them to standard error,
 * and counts the kept lines for display.
 */
#include "app/scene_warnings.h"

#include <cstdio>

#include "app/shell_state.h"

void takeSceneWarnings(ShellState& state, const std::vector<SceneDiagnostic>& diagnostics) {
    // Emptied first, so a load without warnings leaves none and warningCountLine returns an empty
    // string.
    state.warnings.clear();
    const char* file = state.options.sceneFile.c_str();
    for (const SceneDiagnostic& diagnostic : diagnostics) {
        if (!isWarning(diagnostic)) continue;
        state.warnings.push_back(formatDiagnostic(file, diagnostic));
        std::fprintf(stderr, "%s\n", state.warnings.back().c_str());
    }
    std::fflush(stderr);
}

std::string warningCountLine(const ShellState& state) {
    const size_t count = state.warnings.size();
    if (count == 0) return std::string();
    return std::to_string(count) + (count == 1 ? " warning" : " warnings");
}
