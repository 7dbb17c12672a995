#pragma once

#include <cstdint>
#include <string>

#include "platform/file_watch.h"

struct ShellState;

// A save ends when the file has been quiet this long: an editor's burst of
// writes, or a write, a rename and a touch, gives one reload. Saves that go on
// and on are loaded this long after the first one all the same.
constexpr uint32_t kSaveQuietMs = 100;
constexpr uint32_t kSaveLongestMs = 400;
// A load that fails this soon after a save was seen may have read the file
// halfway through its writing (truncated, then written): its error waits,
// over the last good frame, for a change that would retry the load, and is
// shown only once the file has been quiet this long.
constexpr uint32_t kReloadSettleMs = 300;

// The folder that holds the file, as an absolute path, for messages.
std::string folderOf(const char* file);

// A watch of the scene file, or null with a line on standard error that says
// why the file cannot be watched.
FileWatchHandle watchSceneFile(const char* file);
void stopWatchingSceneFile(ShellState& state);

// The most bytes of a scene file that a reload reads on the window's thread,
// a few milliseconds' work between two frames; a larger file loads beside
// them (background_load.h).
constexpr int64_t kLoadAtOnceBytes = int64_t{256} << 10;

// Loads the scene file again. A good load replaces the scene (the spheres start
// where the file has them; the render size stays the client size) and clears
// the error line; a failed one keeps the scene, and its cause becomes the error
// line, also on standard error (held back while a save settles, see
// kReloadSettleMs). Only a regular file is read, never anything
// that could keep the window waiting. A file larger than kLoadAtOnceBytes
// loads on a thread of its own and takes effect at the first tick after it has
// finished; a reload asked for meanwhile follows it.
void reloadScene(ShellState& state);

// Called on each tick at tick count `now`: takes a background load that has
// finished, notes saves of the watched file, reloads once a save has ended,
// shows a failure held back once no save has followed it, and keeps the line
// that says the watch is down while it is.
void reloadIfSaved(ShellState& state, uint32_t now);

// Stops a background load under way, for the end of the program.
void stopLoading(ShellState& state);
