#pragma once

#include <cstdint>

#include "app/shell_options.h"
#include "platform/platform.h"

// The procedure of the program's one window: creation loads the scene and sizes
// the pixel buffer by the monitor, size messages set the render size, keys
// (Escape: the framed and the borderless style; Space, R, S, F5, Q, arrows and
// Home: see shell_messages.h) change the view, ticks render frames and reload a
// saved scene, paints show them.
int64_t mainWindowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// The program: registers the class, creates and shows the window and runs the
// message loop. Returns the exit status: 0 after a normal close, 1 when there
// is no window system to use or the scene does not load. Without options it
// reads "scene.txt" from the current folder.
int runShell(int showMode);
int runShell(int showMode, const ShellOptions& options);

// The command line first (--help and --version print and end), then runShell,
// with SIGPIPE ignored and a snapshot in flight removed by a signal that ends
// the process.
int shellMain(int argc, const char* const* argv, int showMode);
