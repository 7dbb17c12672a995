/*
 * Saves a frame as a numbered PNG and words the outcome for the window and the console.
 * saveSnapshot picks the name, and writeWhole fills the file and commits it. When a step fails,
 * errno carries the reason up to the message, so no call that may change it belongs in between.
 */
#include "app/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/shell_messages.h"
#include "image/atomic_file.h"
#include "image/image_writer.h"

namespace {

// More numbers than anyone saves by hand; past them the folder is full.
constexpr int kLastNumber = 999999;

std::string snapshotName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, shellText::kSnapshotName, number);
    return name;
}

std::string formatted(const char* format, const std::string& name, const char* reason = "") {
    char line[512];
    std::snprintf(line, sizeof line, format, name.c_str(), reason);
    return line;
}

bool writeWhole(const std::string& name, const uint32_t* pixels, int32_t width,
                int32_t height) {
    AtomicFile file;
    if (!file.open(name)) return false;
    if (!writePng(file.stream(), pixels, width, height)) {
        // A writer can fail without setting errno; EIO stands in for the missing reason.
        if (errno == 0) errno = EIO;
        return false;
    }
    return file.commit();
}

}  // namespace

SnapshotResult saveSnapshot(const uint32_t* pixels, int32_t width, int32_t height,
                            int& nextNumber) {
    int number = nextNumber < 1 ? 1 : nextNumber;
    std::error_code error;
    // When exists cannot tell, it returns false, so the search ends there and the write reports
    // the trouble.
    while (number < kLastNumber && std::filesystem::exists(snapshotName(number), error))
        ++number;
    const std::string name = snapshotName(number);
    // With 3 and 4 taken, a start at 3 tries 5 and leaves 6, even when the save then fails.
    nextNumber = number + 1;
    SnapshotResult result;
    // Drops any value left by the search, which a failure could otherwise report as its own.
    errno = 0;
    if (writeWhole(name, pixels, width, height)) {
        result.saved = true;
        result.line = formatted(shellText::kSaved, name);
        std::printf("%s\n", result.line.c_str());
        std::fflush(stdout);
    } else {
        result.line =
            formatted(shellText::kSaveFailed, name, std::strerror(errno != 0 ? errno : EIO));
        std::fprintf(stderr, "%s\n", result.line.c_str());
    }
    return result;
}
