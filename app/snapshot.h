#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// What became of a snapshot: the line that the window shows for a while, also
// printed (on standard output when saved, standard error when not).
struct SnapshotResult {
    bool saved = false;
    std::string line;
};

// Saves the frame (0x00RRGGBB, row 0 at the top) as orbshade-NNNN.png in the
// current folder. The file is written whole first, then takes the first number
// from `nextNumber` up that no file has at that moment: a file that someone
// else saves meanwhile, another window among them, is never replaced. When
// every number up to the last is taken nothing is saved. `nextNumber` moves
// past the number taken. A current folder that refuses new files (read-only,
// or another user's) sends the frame to picturesFolder() instead, named in
// full in the line, with a line on standard error that says why.
SnapshotResult saveSnapshot(const uint32_t* pixels, int32_t width, int32_t height,
                            int& nextNumber);

// Where a frame goes when the current folder takes none: XDG_PICTURES_DIR
// from the environment, else its line in $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), else $HOME; on Windows %USERPROFILE%\Pictures.
// Empty when none of them is known.
std::string picturesFolder();

// The same with the file's bytes from `write`, which returns false with errno
// set when they cannot be written.
using SnapshotWriter = std::function<bool(std::FILE* out)>;
SnapshotResult saveSnapshot(const SnapshotWriter& write, int& nextNumber);
