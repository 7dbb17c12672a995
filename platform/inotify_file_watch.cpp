// File watching on Linux: inotify on the file's folder, for the events that
// end a save under the file's own name. Writing in place ends with the file
// closed after writing; an editor that writes a temporary file and renames it
// over the file gives one move to its name, and the temporary file's own
// events carry another name.

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file_watch.h"

struct PlatformFileWatch {
    int descriptor = -1;
    std::string name;  // the file's name within its folder
};

FileWatchHandle platformWatchFile(const char* path) {
    const std::string full(path);
    const size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : full.substr(0, slash + 1);
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return nullptr;
    if (inotify_add_watch(descriptor, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        const int error = errno;
        close(descriptor);
        errno = error;
        return nullptr;
    }
    auto* watch = new PlatformFileWatch;
    watch->descriptor = descriptor;
    watch->name = slash == std::string::npos ? full : full.substr(slash + 1);
    return watch;
}

bool platformFileChanged(FileWatchHandle watch) {
    if (watch == nullptr) return false;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(watch->descriptor, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A lost queue may have held a change of the file.
            if (event->mask & IN_Q_OVERFLOW) changed = true;
            if (event->len > 0 && watch->name == event->name) changed = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

void platformStopWatching(FileWatchHandle watch) {
    if (watch == nullptr) return;
    close(watch->descriptor);
    delete watch;
}
