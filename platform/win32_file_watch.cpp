// File watching on Windows: a poll of the file's last write time and size by
// its path, cheap enough for every frame tick. A save through a temporary file
// and a rename changes both at once; a file written in place may show several
// changes while it is written, which the shell waits out. Looked up by path each
// time, the file is found again in a folder deleted or renamed and made again,
// and a symbolic link re-pointed is a new link, with a time of its own. (The
// attributes of a link are its own, not its target's: following a link to its
// target would take opening the file, which the watch never does.) While the
// file's folder is not there, the watch is down.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/file_watch.h"

struct PlatformFileWatch {
    std::string path;
    std::string folder;  // the file's folder, absolute
    bool present = false;
    WIN32_FILE_ATTRIBUTE_DATA seen{};
    int error = 0;  // why the folder cannot be looked in; 0 while it can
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

// "a\b.txt" is in "a", "\b.txt" in "\", "C:\b.txt" in "C:\", "b.txt" in ".".
std::string folderOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return ".";
    const bool root = separator == 0 || (separator == 2 && path[1] == ':');
    return path.substr(0, root ? separator + 1 : separator);
}

std::string absolutePath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        default:
            return EIO;
    }
}

// 0 when the folder is there to look in, else why not.
int folderError(const std::string& folder) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(folder.c_str(), GetFileExInfoStandard, &data) == 0)
        return errnoOf(GetLastError());
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

}  // namespace

FileWatchHandle platformWatchFile(const char* path) {
    auto* watch = new PlatformFileWatch;
    watch->path = path;
    watch->folder = absolutePath(folderOf(watch->path));
    watch->present = readStamp(watch->path, watch->seen);
    if (!watch->present) watch->error = folderError(watch->folder);
    return watch;
}

bool platformFileChanged(FileWatchHandle watch) {
    if (watch == nullptr) return false;
    WIN32_FILE_ATTRIBUTE_DATA now{};
    // A file that is gone is not a change to load: the next one that appears is.
    if (!readStamp(watch->path, now)) {
        watch->present = false;
        watch->error = folderError(watch->folder);
        return false;
    }
    const bool changed = !watch->present || !sameStamp(now, watch->seen);
    watch->present = true;
    watch->seen = now;
    watch->error = 0;
    return changed;
}

void platformStopWatching(FileWatchHandle watch) { delete watch; }

FileWatchState platformFileWatchState(FileWatchHandle watch) {
    if (watch == nullptr) return FileWatchState{false, "", EBADF};
    if (watch->error == 0) return FileWatchState{true, "", 0};
    return FileWatchState{false, watch->folder.c_str(), watch->error};
}
