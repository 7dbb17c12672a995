// The Windows entry: `orbshade [--watch] [--paused] [SCENE]`, the arguments
// as the C run time splits them; without arguments it reads "scene.txt" from
// its working folder.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"

namespace {

// A window program gets no console of its own: started from one (cmd.exe,
// PowerShell), its messages (--help, --version, a scene that does not load)
// would go nowhere. So they go to that console, unless standard output or
// error already leads somewhere (a file, a pipe), which stays as it is.
void writeToTheStartingConsole() {
    const auto leadsSomewhere = [](DWORD stream) {
        const HANDLE handle = GetStdHandle(stream);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
               GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool output = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool error = leadsSomewhere(STD_ERROR_HANDLE);
    if (output && error) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started without one
    if (!output && std::freopen("CONOUT$", "w", stdout) == nullptr) return;
    if (!error) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showMode) {
    writeToTheStartingConsole();
    return shellMain(__argc, __argv, showMode);
}
