#include "app/snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The line on standard output when saved, else on standard error. A reader
// that has gone costs the line, nothing more.
SnapshotResult told(bool saved, std::string line) {
    std::FILE* out = saved ? stdout : stderr;
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
    return {saved, std::move(line)};
}

}  // namespace

SnapshotResult saveSnapshot(const uint32_t* pixels, int32_t width, int32_t height,
                            int& nextNumber) {
    return saveSnapshot([&](std::FILE* out) { return writePng(out, pixels, width, height); },
                        nextNumber);
}

SnapshotResult saveSnapshot(const SnapshotWriter& write, int& nextNumber) {
    const int first = std::clamp(nextNumber, 1, kLastNumber);
    std::string name = snapshotName(first);
    AtomicFile file;
    errno = 0;
    bool written = file.openNew(name);
    if (written && !write(file.stream())) {
        if (errno == 0) errno = EIO;
        written = false;
    }
    // The whole file takes the first free name; a name taken meanwhile is
    // passed over.
    for (int number = first; written; ++number) {
        name = snapshotName(number);
        if (file.commitAsNew(name)) {
            nextNumber = number + 1;
            return told(true, formatted(shellText::kSaved, name));
        }
        if (errno != EEXIST) break;
        if (number == kLastNumber) {
            const std::string last = snapshotName(kLastNumber);
            return told(false, formatted(shellText::kSnapshotNamesTaken, snapshotName(first),
                                         last.c_str()));
        }
    }
    return told(false, formatted(shellText::kSaveFailed, name,
                                 std::strerror(errno != 0 ? errno : EIO)));
}
