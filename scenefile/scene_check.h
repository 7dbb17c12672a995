#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "scenefile/scene_file_read.h"

// Explains a scene file to the person who writes it: a pass of its own beside
// the loader, which it never changes. It reads the text as the parser does but
// keeps the line of everything, and points at what the loader ignores or reads
// otherwise than meant: unknown sections and keys, records beyond a count,
// values that do not read as their kind, material ids out of range, and, for a
// file that does not load, the place where it goes wrong.
struct SceneDiagnostic {
    int line = 1;
    bool error = false;  // the file does not load because of it
    std::string text;
    bool checkEnds = false;  // the checker read no further (its memory bound)
    // It only informs (three spheres move; a plane seen only in reflections):
    // printed as a note, not counted among the warnings.
    bool note = false;
};

// Neither an error nor a note: something the writer probably did not mean.
inline bool isWarning(const SceneDiagnostic& diagnostic) {
    return !diagnostic.error && !diagnostic.note;
}

std::vector<SceneDiagnostic> checkSceneText(const char* text, size_t size);

// The same for a file, read in pieces, in the order of the lines; none when it
// cannot be read, is not a regular file (openRegularSceneFile), is larger than
// the loader reads (kMaxSceneFileBytes) or when `stop` is raised during the
// read. Whatever the file's size, the checker holds at most kMaxCheckedBytes of
// its text and records: where they would take more, an error says that the
// check stops there.
constexpr size_t kMaxCheckedBytes = size_t{64} << 20;
std::vector<SceneDiagnostic> checkSceneFile(const char* fileName,
                                            const ReadStop* stop = nullptr);

// "FILE:LINE: warning: TEXT", "FILE:LINE: error: TEXT" or "FILE:LINE: note:
// TEXT", the form that editors and build tools understand, with FILE and TEXT printable (printable_text.h).
std::string formatDiagnostic(const char* fileName, const SceneDiagnostic& diagnostic);
