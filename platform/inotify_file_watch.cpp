// File watching on Linux: inotify on each folder on the way to the file, by
// path. The way is the file's name and, while that is a symbolic link, the
// link's target, and so on to a name that is no link. Writing in place ends
// with the file closed after writing; an editor that writes a temporary file and
// renames it over the file gives one move to its name, and the temporary file's
// own events carry another name. A name on the way that is made, removed or
// moved may be a link re-pointed: the way is read again. A folder on the way
// that is deleted, renamed or replaced (itself or one above it) is watched again
// by its path as soon as a folder of that path is there. Nothing here opens the
// file or waits: each poll is a read of the queue that never blocks, a stat of
// each watched folder, and only after a change, a few link reads.

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_watch.h"

namespace {

// Links followed before the way is taken to loop: the kernel's own limit.
constexpr size_t kMostLinks = 40;

constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The events that end a save under a name on the way.
constexpr uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
// A name that comes or goes may be a link that now leads elsewhere.
constexpr uint32_t kRelinkEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The watched folder is no longer at its path, or no longer watched.
constexpr uint32_t kFolderGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

struct WatchedFolder {
    std::string path;
    int descriptor = -1;  // the inotify watch; -1 while the folder cannot be watched
    dev_t device = 0;     // what the path named when the watch was added
    ino_t inode = 0;
};

// A name on the way, in one of the watched folders.
struct WayStep {
    std::string folder;
    std::string name;
    bool operator==(const WayStep& other) const {
        return folder == other.folder && name == other.name;
    }
};

}  // namespace

struct PlatformFileWatch {
    int queue = -1;    // the inotify instance
    std::string path;  // the file's path as given, made absolute
    std::vector<WayStep> way;
    std::vector<WatchedFolder> folders;  // one for each folder of the way
    bool wayChanged = false;             // a name on the way came or went: read it again
    int error = 0;                       // why a folder cannot be watched; 0 when all are
    std::string downFolder;              // that folder, for the state
};

namespace {

// "/a/b" is "b" in "/a", "/b" is "b" in "/", "b" is "b" in ".".
WayStep splitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The way from the path to the file. The paths are kept as the kernel reads
// them (a ".." after a linked folder is not the folder before it), so that each
// one names what the file's path does.
std::vector<WayStep> wayTo(std::string path) {
    std::vector<WayStep> way;
    for (;;) {
        way.push_back(splitPath(path));
        struct stat status;
        if (way.size() > kMostLinks || lstat(path.c_str(), &status) != 0 ||
            !S_ISLNK(status.st_mode))
            return way;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || size_t(length) == sizeof target) return way;
        const std::string next(target, size_t(length));
        path = next[0] == '/' ? next : way.back().folder + "/" + next;
    }
}

// The folder for a reader: "/a/b/../c/." is shown as "/a/c".
std::string shownFolder(const std::string& path) {
    std::string shown = std::filesystem::path(path).lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shown;
}

// Ends the folder's watch, unless another path names the same folder and still
// needs it (inotify gives both paths the same watch).
void unwatch(PlatformFileWatch& watch, WatchedFolder& folder) {
    const int descriptor = folder.descriptor;
    if (descriptor < 0) return;
    folder.descriptor = -1;
    for (const WatchedFolder& other : watch.folders)
        if (other.descriptor == descriptor) return;
    inotify_rm_watch(watch.queue, descriptor);
}

bool watchFolder(int queue, WatchedFolder& folder) {
    const int descriptor = inotify_add_watch(queue, folder.path.c_str(), kFolderEvents);
    if (descriptor < 0) return false;
    // Checked on each poll: the path still names the folder that is watched.
    struct stat status;
    if (stat(folder.path.c_str(), &status) == 0) {
        folder.device = status.st_dev;
        folder.inode = status.st_ino;
    }
    folder.descriptor = descriptor;
    return true;
}

bool stillAtItsPath(const WatchedFolder& folder) {
    struct stat status;
    return stat(folder.path.c_str(), &status) == 0 && status.st_dev == folder.device &&
           status.st_ino == folder.inode;
}

// Reads the way again and watches each of its folders, keeping the watches
// that hold. True when the way leads elsewhere than before or a folder is
// watched anew: the file may have changed meanwhile.
bool arm(PlatformFileWatch& watch) {
    std::vector<WayStep> way = wayTo(watch.path);
    bool changed = way != watch.way;
    watch.way = std::move(way);

    // The folders that the way no longer passes through.
    const auto onTheWay = [&](const std::string& path) {
        for (const WayStep& step : watch.way)
            if (step.folder == path) return true;
        return false;
    };
    for (WatchedFolder& folder : watch.folders)
        if (!onTheWay(folder.path)) unwatch(watch, folder);
    std::vector<WatchedFolder> kept;
    for (WatchedFolder& folder : watch.folders)
        if (onTheWay(folder.path)) kept.push_back(std::move(folder));
    watch.folders = std::move(kept);

    // The folders that it passes through now, each once.
    for (const WayStep& step : watch.way) {
        bool known = false;
        for (const WatchedFolder& folder : watch.folders)
            known = known || folder.path == step.folder;
        if (!known) watch.folders.push_back(WatchedFolder{step.folder});
    }

    watch.error = 0;
    watch.downFolder.clear();
    for (WatchedFolder& folder : watch.folders) {
        if (folder.descriptor >= 0) continue;
        if (watchFolder(watch.queue, folder)) {
            changed = true;
        } else if (watch.error == 0) {
            watch.error = errno != 0 ? errno : EIO;
            watch.downFolder = shownFolder(folder.path);
        }
    }
    return changed;
}

const WatchedFolder* folderOf(const PlatformFileWatch& watch, const WayStep& step) {
    for (const WatchedFolder& folder : watch.folders)
        if (folder.path == step.folder) return &folder;
    return nullptr;
}

// Drains the queue: true when a name on the way was saved. Notes names that
// came or went, and folders that went, for the poll to follow up.
bool readEvents(PlatformFileWatch& watch) {
    bool saved = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(watch.queue, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // A lost queue may have held a change of the file, of the way, or a
            // folder's end: everything is watched anew.
            if (event->mask & IN_Q_OVERFLOW) {
                saved = true;
                for (WatchedFolder& folder : watch.folders) unwatch(watch, folder);
                continue;
            }
            if (event->mask & kFolderGoneEvents) {
                for (WatchedFolder& folder : watch.folders)
                    if (folder.descriptor == event->wd) unwatch(watch, folder);
                continue;
            }
            if (event->len == 0) continue;
            for (const WayStep& step : watch.way) {
                const WatchedFolder* folder = folderOf(watch, step);
                if (folder == nullptr || folder->descriptor != event->wd ||
                    step.name != event->name)
                    continue;
                if (event->mask & kSaveEvents) saved = true;
                if (event->mask & kRelinkEvents) watch.wayChanged = true;
            }
        }
    }
    return saved;
}

}  // namespace

FileWatchHandle platformWatchFile(const char* path) {
    const int queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue < 0) return nullptr;
    auto* watch = new PlatformFileWatch;
    watch->queue = queue;
    // By its absolute path: the current folder itself may be deleted and made again.
    watch->path = path;
    char current[PATH_MAX];
    if (path[0] != '/' && getcwd(current, sizeof current) != nullptr)
        watch->path = std::string(current) + "/" + path;
    arm(*watch);
    return watch;
}

bool platformFileChanged(FileWatchHandle watch) {
    if (watch == nullptr) return false;
    bool changed = readEvents(*watch);
    // A folder above renamed away, or a linked folder re-pointed, sends the
    // watched folder no event: its path naming another folder, or none, shows it.
    // (A folder deleted has said so above, before its number can be reused.)
    for (WatchedFolder& folder : watch->folders)
        if (folder.descriptor >= 0 && !stillAtItsPath(folder)) unwatch(*watch, folder);
    bool allWatched = watch->error == 0;
    for (const WatchedFolder& folder : watch->folders)
        allWatched = allWatched && folder.descriptor >= 0;
    if (watch->wayChanged || !allWatched) {
        watch->wayChanged = false;
        if (arm(*watch)) changed = true;
    }
    return changed;
}

void platformStopWatching(FileWatchHandle watch) {
    if (watch == nullptr) return;
    close(watch->queue);
    delete watch;
}

FileWatchState platformFileWatchState(FileWatchHandle watch) {
    if (watch == nullptr) return FileWatchState{false, "", EBADF};
    if (watch->error == 0) return FileWatchState{true, "", 0};
    return FileWatchState{false, watch->downFolder.c_str(), watch->error};
}
