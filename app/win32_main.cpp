// The Windows entry: the program takes no arguments and reads "scene.txt" from
// its working folder.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "app/main_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showMode) { return runShell(showMode); }
