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

// The folder that holds the file, as an absolute path, for messages.
std::string folderOf(const char* file);

// A watch of the scene file, or null with a line on standard error that says
// why the file cannot be watched.
FileWatchHandle watchSceneFile(const char* file);
void stopWatchingSceneFile(ShellState& state);

// Loads the scene file again. A good load replaces the scene (the spheres start
// where the file has them; the render size stays the client size) and clears
// the error line; a failed one keeps the scene, and its cause becomes the error
// line, also on standard error.
void reloadScene(ShellState& state);

// Called on each tick at tick count `now`: notes saves of the watched file,
// and reloads once a save has ended; keeps the line that says the watch is
// down while it is.
void reloadIfSaved(ShellState& state, uint32_t now);
