// The Windows entry: `orbshade [--watch] [SCENE]`, the arguments as the C run
// time splits them; without arguments it reads "scene.txt" from its working
// folder.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>

#include "app/main_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showMode) {
    return shellMain(__argc, __argv, showMode);
}
