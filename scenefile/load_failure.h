#pragma once

#include <string>

#include "scenefile/scene_file_read.h"
#include "scenefile/scene_loader.h"

// What the checker reads for the cause of a failed load: the bytes that the
// load read, when it read the file whole (a pipe gives its bytes only once);
// else the file once more, which gives no cause once `stop` is raised.
struct CheckedText {
    const SceneFileBytes* file = nullptr;
    const ReadStop* stop = nullptr;
};

// Why a scene file did not load, in the one line that follows the loader's own
// message: the checker's first error ("FILE:LINE: error: ..."), or, when the
// file could not be had at all, "PROGRAM: cannot open FILE: REASON" and the
// like. `folder`, when not empty, is added to the open and read faults as
// " (in FOLDER)", for a reader who does not know where the program looked.
// The names in it are printable (printable_text.h).
std::string sceneLoadFailureLine(const char* program, const char* fileName,
                                 const SceneLoadResult& result,
                                 const std::string& folder = std::string(),
                                 const CheckedText& text = CheckedText());

// The same line on standard error, and returned without its line end.
std::string reportSceneLoadFailure(const char* program, const char* fileName,
                                   const SceneLoadResult& result,
                                   const std::string& folder = std::string(),
                                   const CheckedText& text = CheckedText());

// A line of sceneLoadFailureLine on standard error.
void printSceneLoadFailure(const std::string& line);
