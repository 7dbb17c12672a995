#pragma once

#include <cstdint>
#include <string>

// What became of a snapshot: the line that the window shows for a while, also
// printed (on standard output when saved, standard error when not).
struct SnapshotResult {
    bool saved = false;
    std::string line;
};

// Saves the frame (0x00RRGGBB, row 0 at the top) as orbshade-NNNN.png in the
// current folder, under the first free number from `nextNumber` up, written
// whole before it takes the name. `nextNumber` moves past the number taken.
SnapshotResult saveSnapshot(const uint32_t* pixels, int32_t width, int32_t height,
                            int& nextNumber);
