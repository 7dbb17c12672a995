/*
 * Turns a failed scene load into one line of text and prints it on standard error. Faults in
 * getting at the file are worded straight from the result; for a malformed one the text goes
 * through the checker, whose first error becomes the line. Building and printing are separate
 * functions, so a caller can keep the line and print it later.
 */
#include "scenefile/load_failure.h"

#include <cstdio>
#include <cstring>

#include "scenefile/printable_text.h"
#include "scenefile/scene_check.h"

namespace {

std::string inFolder(const std::string& folder) {
    return folder.empty() ? std::string() : " (in " + printable(folder) + ")";
}

}  // namespace

std::string sceneLoadFailureLine(const char* program, const char* fileName,
                                 const SceneLoadResult& result, const std::string& folder,
                                 const CheckedText& text) {
    const std::string prefix = std::string(program) + ": ";
    // Escaping turns a newline in the name into \x0a, so the message stays one line.
    const std::string name = printable(fileName);
    switch (result.fault) {
        case SceneFileFault::CannotOpen:
            return prefix + "cannot open " + name + ": " + std::strerror(result.readError) +
                   inFolder(folder);
        case SceneFileFault::CannotRead:
            return prefix + "cannot read " + name + ": " + std::strerror(result.readError) +
                   inFolder(folder);
        case SceneFileFault::NotRegular:
            return prefix + name + " is not a regular file" + inFolder(folder);
        case SceneFileFault::TooLarge:
            return prefix + name +
                   ": file too large (scene files are read up to 1 GiB, and their text may "
                   "take up to 1 GiB of memory)";
        // Neither value has a wording here: the cause has to come from the text itself.
        case SceneFileFault::Malformed:
        case SceneFileFault::None:
            break;
    }
    // The checker's first error says where and why.
    const std::vector<SceneDiagnostic> diagnostics =
        text.file != nullptr ? checkSceneText(text.file->bytes.data(), text.file->bytes.size())
                             : checkSceneFile(fileName, text.stop);
    for (const SceneDiagnostic& diagnostic : diagnostics) {
        if (diagnostic.error || diagnostic.checkEnds)
            return formatDiagnostic(fileName, diagnostic);
    }
    // The file as read again holds no error: it changed meanwhile.
    return prefix + name +
           ": not loaded, but it holds no error when read again: did it change while it was "
           "read?";
}

std::string reportSceneLoadFailure(const char* program, const char* fileName,
                                   const SceneLoadResult& result, const std::string& folder,
                                   const CheckedText& text) {
    std::string line = sceneLoadFailureLine(program, fileName, result, folder, text);
    printSceneLoadFailure(line);
    return line;
}

void printSceneLoadFailure(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    // Pushes the line out at once even where stderr has been given a buffer.
    std::fflush(stderr);
}
