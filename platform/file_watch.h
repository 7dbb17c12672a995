#pragma once

// Notice that a file has been saved, for the window's reload on save: inotify
// on the folders on the way to the file on Linux, a poll of the file's time and
// size on Windows. Either way a save through a temporary file and a rename
// counts as a change of the file, the file is followed by its path (into a
// folder deleted or renamed and made again; a symbolic link re-pointed is a
// change, and on Linux a save of the link's target is too), and nothing blocks
// or opens the file.

using FileWatchHandle = struct PlatformFileWatch*;  // opaque, owned by the backend

// Null when no watch can be made at all; the reason is in errno. A folder that
// cannot be watched yet gives a watch that is down (see platformFileWatchState).
FileWatchHandle platformWatchFile(const char* path);
// Whether the file was written, made or replaced since the last call (or since
// the watch began), or a link on the way to it re-pointed. A watch that is down
// tries again here, and the call that finds its folder back reports a change.
bool platformFileChanged(FileWatchHandle watch);
void platformStopWatching(FileWatchHandle watch);

// Whether the watch is in place, as platformWatchFile or the last
// platformFileChanged left it.
struct FileWatchState {
    bool watching = false;
    const char* folder = "";  // while down, the folder it cannot watch; the watch owns it
    int error = 0;            // while down, why, as an errno value
};
FileWatchState platformFileWatchState(FileWatchHandle watch);
