#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <vector>

#include "render/scene.h"
#include "scenefile/scene_check.h"
#include "scenefile/scene_file_read.h"
#include "scenefile/scene_loader.h"

// A load of the scene file on a thread of its own, into a scene of its own,
// with the line that says why when the file does not load: the window's
// frames and keys go on meanwhile. The window looks at each tick whether it
// has finished. Destroying it stops a load under way, which ends at its next
// piece of the file, and waits for its thread.
class BackgroundLoad {
public:
    // `folder` is named in the line of a file that cannot be had. With
    // `checkLoaded`, a good load is checked too (diagnostics()). Where no
    // thread can be started, the load runs here and now.
    BackgroundLoad(std::string file, std::string folder, bool checkLoaded = false);
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    bool finished() const { return finished_.load(std::memory_order_acquire); }

    // Once finished: the scene as loaded, the result, and the cause when the
    // file did not load.
    Scene& scene() { return scene_; }
    const SceneLoadResult& result() const { return result_; }
    const std::string& failureLine() const { return failureLine_; }
    const std::vector<SceneDiagnostic>& diagnostics() const { return diagnostics_; }

private:
    void run();

    const std::string file_;
    const std::string folder_;
    const bool checkLoaded_;
    ReadStop stop_{false};
    std::atomic<bool> finished_{false};
    Scene scene_;
    SceneLoadResult result_;
    std::string failureLine_;
    std::vector<SceneDiagnostic> diagnostics_;
    std::thread thread_;  // started by the constructor once the rest is made
};
