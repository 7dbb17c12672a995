#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

// Why a scene file gave no text: it could not be opened or read, it is not a
// regular file where only one is read, its text is malformed, or it is too
// large (see scene_parser.h).
enum class SceneFileFault { None, CannotOpen, CannotRead, NotRegular, Malformed, TooLarge };

// Raised by another thread to end a read of a scene file under way: the
// reader gives up at its next piece, and what it read for is not had.
using ReadStop = std::atomic<bool>;

inline bool stopRaised(const ReadStop* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Opens a scene file for reading without waiting on it, regular files only:
// a FIFO, a socket or a device is refused as NotRegular before a byte is
// read, a folder as CannotRead (EISDIR), whatever the system cannot open as
// CannotOpen. Null on a fault, which `fault` and `error` (the system's error
// number) then say.
std::FILE* openRegularSceneFile(const char* fileName, SceneFileFault& fault, int& error);

// Which files readSceneFile takes: regular files alone, opened without
// waiting; or anything that can be opened, a pipe or a device among them,
// whose writer is awaited as a command-line program awaits its input.
enum class SceneFileKinds { RegularOnly, Any };

// The bytes of a whole scene file, read once, for whoever needs them after
// the load: a pipe gives its bytes only once.
struct SceneFileBytes {
    std::vector<char> bytes;
    SceneFileFault fault = SceneFileFault::None;  // TooLarge: more than maxBytes
    int readError = 0;                            // for CannotOpen and CannotRead
};

SceneFileBytes readSceneFile(const char* fileName, SceneFileKinds kinds, int64_t maxBytes);
