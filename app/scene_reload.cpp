#include "app/scene_reload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "scenefile/load_failure.h"
#include "scenefile/scene_loader.h"

std::string folderOf(const char* file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) return std::string();
    return absolute.lexically_normal().parent_path().string();
}

FileWatchHandle watchSceneFile(const char* file) {
    errno = 0;
    const FileWatchHandle watch = platformWatchFile(file);
    if (watch == nullptr) {
        std::fprintf(stderr, shellText::kWatchFailed, file,
                     std::strerror(errno != 0 ? errno : EIO));
        std::fflush(stderr);
    }
    return watch;
}

void stopWatchingSceneFile(ShellState& state) {
    platformStopWatching(state.watch);
    state.watch = nullptr;
}

void reloadScene(ShellState& state) {
    const char* file = state.options.sceneFile.c_str();
    state.savePending = false;
    ++state.reloads;
    Scene fresh;
    const SceneLoadResult load = loadSceneFromFile(fresh, file);
    if (!load.loaded) {
        state.loadError =
            reportSceneLoadFailure(shellText::kDiagnosticPrefix, file, load, folderOf(file));
        return;
    }
    fresh.width = state.scene->width;
    fresh.height = state.scene->height;
    *state.scene = std::move(fresh);
    state.fileSpheres = state.scene->spheres;
    state.loadError.clear();
}

namespace {

// The line while the watch is down, on standard error too when it first says
// so; none once the watch is back.
void noteWatchState(ShellState& state) {
    const FileWatchState watch = platformFileWatchState(state.watch);
    if (watch.watching) {
        state.watchDown.clear();
        return;
    }
    const char* reason = std::strerror(watch.error != 0 ? watch.error : EIO);
    const int length =
        std::snprintf(nullptr, 0, shellText::kNotWatching, watch.folder, reason);
    std::string line(size_t(length > 0 ? length : 0), '\0');
    std::snprintf(&line[0], line.size() + 1, shellText::kNotWatching, watch.folder, reason);
    if (line == state.watchDown) return;
    state.watchDown = std::move(line);
    std::fprintf(stderr, "%s\n", state.watchDown.c_str());
    std::fflush(stderr);
}

}  // namespace

void reloadIfSaved(ShellState& state, uint32_t now) {
    if (state.watch == nullptr) return;
    if (platformFileChanged(state.watch)) {
        if (!state.savePending) state.firstSaveSeen = now;
        state.savePending = true;
        state.lastSaveSeen = now;
    }
    noteWatchState(state);
    if (!state.savePending) return;
    if (now - state.lastSaveSeen < kSaveQuietMs && now - state.firstSaveSeen < kSaveLongestMs)
        return;
    reloadScene(state);
}
