#include "app/snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "app/shell_messages.h"
#include "image/atomic_file.h"
#include "image/image_writer.h"
#include "scenefile/printable_text.h"
#include "scenefile/scene_file_read.h"

namespace {

// More numbers than anyone saves by hand; past them the folder is full.
constexpr int kLastNumber = 999999;

std::string snapshotName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, shellText::kSnapshotName, number);
    return name;
}

// The file's name in `folder`, or alone for the current folder ("").
std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
}

// The message with the names in it (file names and folders from the
// environment) escaped for a terminal.
std::string formatted(const char* format, const std::string& name, const char* reason = "",
                      const char* more = "") {
    char line[1536];
    std::snprintf(line, sizeof line, format, printable(name).c_str(), reason,
                  printable(more).c_str());
    return line;
}

// The line on standard output when saved, else on standard error. A reader
// that has gone costs the line, nothing more.
SnapshotResult told(bool saved, std::string line) {
    std::FILE* out = saved ? stdout : stderr;
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
    return {saved, std::move(line)};
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

#ifndef _WIN32
// More than any user-dirs.dirs holds.
constexpr int64_t kUserDirsBytes = 64 * 1024;

// The value of a line KEY="VALUE" of a user-dirs.dirs file: a quoted absolute
// path, or one that starts with $HOME, with backslash escapes. The file is
// read as text, never run: any other $ refuses the line. The last good line
// counts, as it would for the shell that the file is written for.
std::string userDirsValue(std::istream& in, const std::string& key, const std::string& home) {
    std::string found;
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, key.size() + 2, key + "=\"") != 0)
            continue;
        at += key.size() + 2;
        std::string value;
        if (line.compare(at, 5, "$HOME") == 0 &&
            (line.compare(at + 5, 1, "/") == 0 || line.compare(at + 5, 1, "\"") == 0)) {
            if (home.empty()) continue;
            value = home;
            at += 5;
        }
        bool closed = false;
        bool refused = false;
        for (; at < line.size() && !closed && !refused; ++at) {
            const char c = line[at];
            if (c == '"') {
                closed = true;
            } else if (c == '\\' && at + 1 < line.size()) {
                value += line[++at];
            } else if (c == '$' || c == '`' || c == '\\') {
                refused = true;
            } else {
                value += c;
            }
        }
        if (!closed || refused || line.find_first_not_of(" \t", at) != std::string::npos ||
            value.empty() || value[0] != '/')
            continue;
        found = value;
    }
    return found;
}
#endif

// The current folder, whole, for the line that says it takes no files.
std::string currentFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : folder.string();
}

// Failures of a folder that takes no new file at all, as against a full disk
// or a name taken.
bool refusesFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The frame saved as the first free name in `folder` ("" for the current
// one), or why not; `refusal` is the cause when the folder takes no new file
// at all, else 0.
SnapshotResult saveIn(const std::string& folder, const SnapshotWriter& write, int& nextNumber,
                      int& refusal) {
    const int first = std::clamp(nextNumber, 1, kLastNumber);
    std::string name = inFolder(folder, snapshotName(first));
    AtomicFile file;
    errno = 0;
    const bool claimed = file.openNew(name);
    refusal = !claimed && refusesFiles(errno) ? errno : 0;
    bool written = claimed;
    if (written && !write(file.stream())) {
        if (errno == 0) errno = EIO;
        written = false;
    }
    // The whole file takes the first free name; a name taken meanwhile is
    // passed over.
    for (int number = first; written; ++number) {
        name = inFolder(folder, snapshotName(number));
        if (file.commitAsNew(name)) {
            nextNumber = number + 1;
            return {true, formatted(shellText::kSaved, name)};
        }
        if (errno != EEXIST) break;
        if (number == kLastNumber) {
            const std::string last = snapshotName(kLastNumber);
            return {false, formatted(shellText::kSnapshotNamesTaken,
                                     inFolder(folder, snapshotName(first)), last.c_str())};
        }
    }
    return {false,
            formatted(shellText::kSaveFailed, name, std::strerror(errno != 0 ? errno : EIO))};
}

}  // namespace

std::string picturesFolder() {
#ifdef _WIN32
    const std::string profile = environment("USERPROFILE");
    return profile.empty() ? profile : profile + "\\Pictures";
#else
    const std::string pictures = environment("XDG_PICTURES_DIR");
    if (!pictures.empty()) return pictures;
    const std::string home = environment("HOME");
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty()) {
        // Read as the scene file is, so that a FIFO or a device in its place
        // keeps no key waiting.
        const SceneFileBytes file = readSceneFile((config + "/user-dirs.dirs").c_str(),
                                                  SceneFileKinds::RegularOnly, kUserDirsBytes);
        std::istringstream dirs(file.fault == SceneFileFault::None
                                    ? std::string(file.bytes.begin(), file.bytes.end())
                                    : std::string());
        const std::string folder = userDirsValue(dirs, "XDG_PICTURES_DIR", home);
        if (!folder.empty()) return folder;
    }
    return home;
#endif
}

SnapshotResult saveSnapshot(const uint32_t* pixels, int32_t width, int32_t height,
                            int& nextNumber) {
    return saveSnapshot([&](std::FILE* out) { return writePng(out, pixels, width, height); },
                        nextNumber);
}

SnapshotResult saveSnapshot(const SnapshotWriter& write, int& nextNumber) {
    // Decided by the failure itself: a look at the folder's mode beforehand
    // could be out of date by the time the file is made.
    int refusal = 0;
    SnapshotResult result = saveIn("", write, nextNumber, refusal);
    if (refusal == 0) return told(result.saved, std::move(result.line));
    const std::string pictures = picturesFolder();
    if (pictures.empty()) return told(false, std::move(result.line));
    std::fprintf(stderr, "%s\n",
                 formatted(shellText::kSavingElsewhere, currentFolder(),
                           std::strerror(refusal), pictures.c_str())
                     .c_str());
    result = saveIn(pictures, write, nextNumber, refusal);
    return told(result.saved, std::move(result.line));
}
