/*
 * Fills plain, unlocked members on a worker thread, then raises an atomic flag that the owner
 * polls before reading them.
 */
#include "app/background_load.h"

#include <system_error>
#include <utility>

#include "app/shell_messages.h"
#include "scenefile/load_failure.h"

BackgroundLoad::BackgroundLoad(std::string file, std::string folder, bool checkLoaded)
    : file_(std::move(file)), folder_(std::move(folder)), checkLoaded_(checkLoaded) {
    try {
        thread_ = std::thread(&BackgroundLoad::run, this);
    } catch (const std::system_error&) {
        // The destructor then finds thread_ not joinable and skips the join.
        run();
    }
}

BackgroundLoad::~BackgroundLoad() {
    // Relaxed is enough, as this flag publishes no other data.
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
}

void BackgroundLoad::run() {
    result_ = loadSceneFromFile(scene_, file_.c_str(), &stop_);
    // A stopped load is no one's any more: its cause is not looked for.
    if (!result_.loaded && !stopRaised(&stop_))
        failureLine_ = sceneLoadFailureLine(shellText::kDiagnosticPrefix, file_.c_str(),
                                            result_, folder_, CheckedText{nullptr, &stop_});
    if (result_.loaded && checkLoaded_) diagnostics_ = checkSceneFile(file_.c_str(), &stop_);
    // Must stay last: this release pairs with the acquire in finished(), which makes the results
    // written above visible.
    finished_.store(true, std::memory_order_release);
}
