// File watching on Windows: a poll of the file's last write time and size,
// cheap enough for every frame tick. A save through a temporary file and a
// rename changes both at once; a file written in place may show several
// changes while it is written, which the shell waits out.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/file_watch.h"

struct PlatformFileWatch {
    std::string path;
    bool present = false;
    WIN32_FILE_ATTRIBUTE_DATA seen{};
};

namespace {

// The file's time and size now; false when it is not there.
bool readStamp(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& stamp) {
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &stamp) != 0;
}

bool sameStamp(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b) {
    return CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0 &&
           a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow;
}

}  // namespace

FileWatchHandle platformWatchFile(const char* path) {
    auto* watch = new PlatformFileWatch;
    watch->path = path;
    watch->present = readStamp(watch->path, watch->seen);
    return watch;
}

bool platformFileChanged(FileWatchHandle watch) {
    if (watch == nullptr) return false;
    WIN32_FILE_ATTRIBUTE_DATA now{};
    // A file that is gone is not a change to load: the next one that appears is.
    if (!readStamp(watch->path, now)) {
        watch->present = false;
        return false;
    }
    const bool changed = !watch->present || !sameStamp(now, watch->seen);
    watch->present = true;
    watch->seen = now;
    return changed;
}

void platformStopWatching(FileWatchHandle watch) { delete watch; }
