/*
 * Reads the command line in one left-to-right pass, writing each setting into the options as it is
 * met, then tests the one rule that needs the whole line. A bad argument ends the pass, and
 * settings already written stay. The title is built from the same options.
 */
#include "app/shell_options.h"

#include <cstdio>
#include <cstring>

#include "app/shell_messages.h"
#include "scenefile/printable_text.h"
#include "scenefile/scene_file_path.h"

namespace {

int usageError(const char* problem, const char* argument) {
    std::fprintf(stderr, "%s: %s%s\n%s", shellText::kProgram, problem,
                 printable(argument).c_str(), shellText::kUsage);
    return kExitUsage;
}

}  // namespace

int parseShellOptions(int argc, const char* const* argv, ShellOptions& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A lone "-" has no second character and so counts as a scene name, as does "-a.txt" once
        // "--" has come before it.
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (std::strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (std::strcmp(argument, "--watch") == 0) {
                options.watch = true;
            } else if (std::strcmp(argument, "--paused") == 0) {
                options.paused = true;
            } else if (std::strcmp(argument, "--help") == 0 ||
                       std::strcmp(argument, "-h") == 0) {
                // Returns at once, leaving later arguments unread: "--help --bad" gives 0, "--bad
                // --help" a usage error.
                std::fputs(shellText::kUsage, stdout);
                std::fputs(shellText::kHelp, stdout);
                return 0;
            } else if (std::strcmp(argument, "--version") == 0) {
                std::printf("%s %s\n", shellText::kProgram, shellText::kVersion);
                return 0;
            } else {
                return usageError("unknown option ", argument);
            }
            continue;
        }
        if (options.sceneGiven) return usageError("one scene only, not also ", argument);
        if (argument[0] == '\0') return usageError("an empty scene name", "");
        options.sceneFile = sceneFileOf(argument);
        options.sceneGiven = true;
    }
    // Tested after the loop, so that --paused may stand before or after the SCENE.
    if (options.paused && !options.sceneGiven)
        return usageError(shellText::kPausedWithoutScene, "");
    return -1;
}

std::string windowTitle(const ShellOptions& options) {
    if (!options.sceneGiven) return shellText::kName;
    return std::string(shellText::kName) + " - " + options.sceneFile;
}
