/*
 * Checks a scene text and returns its diagnostics in line order. The text, from memory or from a
 * file in pieces, goes through a TextReader, whose findings reach the output list through a
 * Report. When the reader finishes successfully, the content checks add theirs to the same list
 * before it is sorted.
 */
#include "scenefile/scene_check.h"

#include <algorithm>
#include <cstdint>

#include "scenefile/checked_text.h"
#include "scenefile/content_check.h"
#include "scenefile/printable_text.h"
#include "scenefile/scene_parser.h"

namespace {

using sceneCheck::Report;
using sceneCheck::TextReader;

// The content checks once the whole text is read, and every diagnostic in the
// order of the lines.
void finishCheck(TextReader& reader, Report& report, std::vector<SceneDiagnostic>& out) {
    if (reader.finish()) sceneCheck::checkContent(reader.sections(), report);
    // A stable sort keeps findings on the same line in the order they were made, the reader's
    // before those of the content checks.
    std::stable_sort(
        out.begin(), out.end(),
        [](const SceneDiagnostic& a, const SceneDiagnostic& b) { return a.line < b.line; });
}

}  // namespace

std::vector<SceneDiagnostic> checkSceneText(const char* text, size_t size) {
    std::vector<SceneDiagnostic> out;
    Report report(out);
    TextReader reader(report);
    reader.feed(text, size);
    finishCheck(reader, report, out);
    return out;
}

std::vector<SceneDiagnostic> checkSceneFile(const char* fileName, const ReadStop* stop) {
    SceneFileFault fault = SceneFileFault::None;
    int error = 0;
    std::FILE* file = openRegularSceneFile(fileName, fault, error);
    if (file == nullptr) return {};
    // In pieces, as the parser reads it: only what the reader keeps is held.
    std::vector<SceneDiagnostic> out;
    Report report(out);
    TextReader reader(report);
    char piece[1 << 16];
    size_t count = 0;
    int64_t total = 0;
    // A file of exactly kMaxSceneFileBytes passes; one byte more leaves total above the limit.
    while (total <= kMaxSceneFileBytes && !stopRaised(stop) &&
           (count = std::fread(piece, 1, sizeof piece, file)) > 0) {
        reader.feed(piece, count);
        total += static_cast<int64_t>(count);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool readWhole =
        !std::ferror(file) && total <= kMaxSceneFileBytes && !stopRaised(stop);
    std::fclose(file);
    if (!readWhole) return {};
    finishCheck(reader, report, out);
    return out;
}

std::string formatDiagnostic(const char* fileName, const SceneDiagnostic& diagnostic) {
    // Error outranks note; with neither set, the result reads like FILE:7: warning: TEXT.
    return printable(fileName) + ":" + std::to_string(diagnostic.line) +
           (diagnostic.error ? ": error: " : diagnostic.note ? ": note: " : ": warning: ") +
           printable(diagnostic.text);
}
