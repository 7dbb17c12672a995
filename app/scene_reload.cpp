#include "app/scene_reload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/background_load.h"
#include "app/scene_warnings.h"
#include "app/shell_messages.h"
#include "app/shell_state.h"
#include "scenefile/load_failure.h"
#include "scenefile/printable_text.h"
#include "scenefile/scene_file_read.h"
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
        std::fprintf(stderr, shellText::kWatchFailed, printable(file).c_str(),
                     std::strerror(errno != 0 ? errno : EIO));
        std::fflush(stderr);
    }
    return watch;
}

void stopWatchingSceneFile(ShellState& state) {
    platformStopWatching(state.watch);
    state.watch = nullptr;
}

namespace {

void showLoadFailure(ShellState& state, std::string failureLine) {
    printSceneLoadFailure(failureLine);
    state.loadError = std::move(failureLine);
    state.heldLoadError.clear();
    state.warnings.clear();
}

// A good load replaces the scene, and its warnings those of the last; a failed
// one says why, over the frame too, but not yet while a save settles: the file
// may be only half written.
void takeLoad(ShellState& state, Scene& fresh, const SceneLoadResult& load,
              const std::string& failureLine, const std::vector<SceneDiagnostic>& diagnostics) {
    if (!load.loaded) {
        if (state.saveSettling)
            state.heldLoadError = failureLine;
        else
            showLoadFailure(state, failureLine);
        return;
    }
    *state.scene = std::move(fresh);
    state.sceneLoaded = true;
    state.fileSpheres = state.scene->spheres;
    state.loadError.clear();
    state.heldLoadError.clear();
    if (state.options.sceneGiven) takeSceneWarnings(state, diagnostics);
}

// A held failure stands once the save has settled with no load to come after
// it.
void settleSave(ShellState& state, uint32_t now) {
    if (state.saveSettling && now - state.lastSaveSeen < kReloadSettleMs) return;
    state.saveSettling = false;
    if (state.heldLoadError.empty() || state.savePending || state.backgroundLoad) return;
    showLoadFailure(state, std::move(state.heldLoadError));
}

void takeFinishedLoad(ShellState& state) {
    if (!state.backgroundLoad || !state.backgroundLoad->finished()) return;
    std::unique_ptr<BackgroundLoad> load = std::move(state.backgroundLoad);
    takeLoad(state, load->scene(), load->result(), load->failureLine(), load->diagnostics());
    load.reset();
    if (!state.reloadAfterLoad) return;
    state.reloadAfterLoad = false;
    reloadScene(state);
}

// The line while the watch is down, on standard error too when it first says
// so; none once the watch is back.
void noteWatchState(ShellState& state) {
    const FileWatchState watch = platformFileWatchState(state.watch);
    if (watch.watching) {
        state.watchDown.clear();
        return;
    }
    const char* reason = std::strerror(watch.error != 0 ? watch.error : EIO);
    const std::string folder = printable(watch.folder);
    const int length =
        std::snprintf(nullptr, 0, shellText::kNotWatching, folder.c_str(), reason);
    std::string line(size_t(length > 0 ? length : 0), '\0');
    std::snprintf(&line[0], line.size() + 1, shellText::kNotWatching, folder.c_str(), reason);
    if (line == state.watchDown) return;
    state.watchDown = std::move(line);
    std::fprintf(stderr, "%s\n", state.watchDown.c_str());
    std::fflush(stderr);
}

}  // namespace

void reloadScene(ShellState& state) {
    state.savePending = false;
    // One load at a time: the file is read again once this one is taken.
    if (state.backgroundLoad) {
        state.reloadAfterLoad = true;
        return;
    }
    const char* file = state.options.sceneFile.c_str();
    ++state.reloads;
    // Read once, for the load and for the cause alike.
    const SceneFileBytes bytes =
        readSceneFile(file, SceneFileKinds::RegularOnly, kLoadAtOnceBytes);
    if (bytes.fault == SceneFileFault::TooLarge) {
        state.backgroundLoad =
            std::make_unique<BackgroundLoad>(file, folderOf(file), state.options.sceneGiven);
        return;
    }
    Scene fresh;
    const SceneLoadResult load = loadSceneFromBytes(fresh, bytes);
    // The bytes as loaded, checked for their warnings: about as long again as
    // the load, which a file read here keeps to a few milliseconds.
    const bool check = load.loaded && state.options.sceneGiven;
    takeLoad(state, fresh, load,
             load.loaded ? std::string()
                         : sceneLoadFailureLine(shellText::kDiagnosticPrefix, file, load,
                                                folderOf(file), CheckedText{&bytes}),
             check ? checkSceneText(bytes.bytes.data(), bytes.bytes.size())
                   : std::vector<SceneDiagnostic>());
}

void reloadIfSaved(ShellState& state, uint32_t now) {
    takeFinishedLoad(state);
    if (state.watch == nullptr) return;
    if (platformFileChanged(state.watch)) {
        if (!state.savePending) state.firstSaveSeen = now;
        state.savePending = true;
        state.lastSaveSeen = now;
        state.saveSettling = true;
    }
    noteWatchState(state);
    settleSave(state, now);
    if (!state.savePending) return;
    if (now - state.lastSaveSeen < kSaveQuietMs && now - state.firstSaveSeen < kSaveLongestMs)
        return;
    reloadScene(state);
}

void stopLoading(ShellState& state) {
    state.backgroundLoad.reset();
    state.reloadAfterLoad = false;
}
