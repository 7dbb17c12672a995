#pragma once

// Notice that a file has been saved, for the window's reload on save: inotify
// on the file's folder on Linux, a poll of the file's time and size on
// Windows. Either way a save through a temporary file and a rename counts as a
// change of the file, and nothing blocks.

using FileWatchHandle = struct PlatformFileWatch*;  // opaque, owned by the backend

// Null when the file's folder cannot be watched; the reason is in errno.
FileWatchHandle platformWatchFile(const char* path);
// Whether the file was written, made or replaced since the last call (or since
// the watch began).
bool platformFileChanged(FileWatchHandle watch);
void platformStopWatching(FileWatchHandle watch);
