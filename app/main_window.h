#pragma once

#include <cstdint>

#include "platform/platform.h"

// The procedure of the program's one window: creation loads the scene and sizes
// the pixel buffer by the monitor, size messages set the render size, Escape
// swaps the framed and the borderless style, ticks render frames and paints
// show them.
int64_t mainWindowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// The program: registers the class, creates and shows the window and runs the
// message loop. Returns the exit status: 0 after a normal close, 1 when there
// is no window system to use or the scene does not load.
int runShell(int showMode);
