#pragma once

#include <cstdint>

// What the application shell needs from a windowing system, in the terms of the
// Win32 calls it was designed on: a window class and one window whose procedure
// receives numbered messages, a message loop, the monitor rectangle, a periodic
// timer, a style swap, topmost placement and a client size, painting a 32-bit
// buffer 1:1 with lines of text over it, the Shift state of a key, and a
// millisecond counter. One backend is linked in: X11, Win32, or null (no
// display; records everything, for tests). Watching a file is the operating
// system's part, in file_watch.h.

using WindowHandle = struct PlatformWindow*;  // opaque, owned by the backend
using PaintHandle = struct PlatformPaint*;    // valid between beginPaint and endPaint
using WindowProc = int64_t (*)(WindowHandle window, uint32_t message, uint64_t wParam,
                               int64_t lParam);

namespace message {
constexpr uint32_t kCreate = 0x0001;
constexpr uint32_t kDestroy = 0x0002;
constexpr uint32_t kSize = 0x0005;  // lParam: client width in bits 0-15, height in 16-31
constexpr uint32_t kPaint = 0x000F;
constexpr uint32_t kClose = 0x0010;
constexpr uint32_t kQuit = 0x0012;
constexpr uint32_t kKeyDown = 0x0100;  // wParam: the virtual key code
constexpr uint32_t kTimer = 0x0113;    // wParam: the timer id
}  // namespace message

// Virtual key codes of the key-down message, as Win32 numbers them: letters are
// their capitals, whatever the Shift state.
constexpr uint64_t kKeyEscape = 0x1B;
constexpr uint64_t kKeySpace = 0x20;
constexpr uint64_t kKeyHome = 0x24;
constexpr uint64_t kKeyLeft = 0x25;
constexpr uint64_t kKeyUp = 0x26;
constexpr uint64_t kKeyRight = 0x27;
constexpr uint64_t kKeyDown = 0x28;
constexpr uint64_t kKeyF5 = 0x74;

// The lParam of a size message: width in bits 0-15, height in bits 16-31.
inline int64_t packClientSize(int32_t width, int32_t height) {
    return int64_t((uint32_t(height) & 0xFFFF) << 16 | (uint32_t(width) & 0xFFFF));
}

namespace windowStyle {
constexpr uint32_t kVisible = 0x10000000;
constexpr uint32_t kChild = 0x40000000;             // with kVisible: borderless
constexpr uint32_t kOverlappedWindow = 0x00CF0000;  // caption, frame, system buttons
}  // namespace windowStyle

struct PlatformRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct PlatformMessage {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

struct WindowClass {
    const char* name;
    WindowProc procedure;
    const char* registrationFailureText;  // shown in an error box where there is one
};

// False when no window can be made at all (no display, no usable visual); the
// backend has then told the user why.
bool platformRegisterClass(const WindowClass& windowClass);
// Runs the creation message through the class's procedure before it returns,
// then the first size message with the client size. Null when the procedure
// refused the creation with -1. The window is not shown yet.
WindowHandle platformCreateWindow(const char* className, const char* title, uint32_t style);
void platformShowWindow(WindowHandle window, int showMode);
// Delivers the first paint at once.
void platformUpdateWindow(WindowHandle window);

// The next message: false on the quit message, whose code is then in wParam.
// A timer message comes only when no paint is pending, and at most one is
// pending at a time.
bool platformGetMessage(PlatformMessage& message);
void platformDispatchMessage(const PlatformMessage& message);
// What the shell does not handle: a close request destroys the window.
int64_t platformDefaultProc(WindowHandle window, uint32_t message, uint64_t wParam,
                            int64_t lParam);
void platformPostQuit(int exitCode);

// The whole monitor nearest the window, not its work area.
PlatformRect platformMonitorRect(WindowHandle window);
void platformSetTimer(WindowHandle window, uint32_t id, uint32_t periodMs);
// Returns the style the window had.
uint32_t platformSetWindowStyle(WindowHandle window, uint32_t style);
// Moves and sizes the window and puts it above all others; a new size brings a
// size message.
void platformSetWindowPosTopmost(WindowHandle window, int32_t x, int32_t y, int32_t width,
                                 int32_t height);
// Marks the area for repainting without erasing it; a paint message follows.
void platformInvalidate(WindowHandle window, const PlatformRect& area);
// Sizes the window so that its client area is width x height, where it stays;
// a new size brings a size message (during creation: the first one).
void platformSetClientSize(WindowHandle window, int32_t width, int32_t height);
// Asks the window to close, as its close button does: a close message follows
// from the message loop.
void platformRequestClose(WindowHandle window);
// Whether a Shift key was held when the key message being handled was made.
bool platformShiftHeld();
// Whether the message loop holds a close for the window, a size message with
// a new client size, or a key-down of `closeKey`, not yet handed out: asked
// while a frame renders, so that the frame can be dropped for them. Only the
// main thread may ask; the answer looks at the window system at most every few
// milliseconds, and messages stay where they are, in their order.
bool platformCloseOrResizePending(WindowHandle window, uint64_t closeKey);

PaintHandle platformBeginPaint(WindowHandle window);
void platformEndPaint(WindowHandle window, PaintHandle paint);
// Copies width x height pixels (0x00RRGGBB, row 0 at the top, each row
// `rowLength` pixels after the one before) 1:1 to the client area's top-left
// corner; null pixels paint that area black.
void platformPresent(PaintHandle paint, const uint32_t* pixels, int32_t width, int32_t height,
                     int32_t rowLength);
// Paints the area of the client black.
void platformFillBlack(PaintHandle paint, const PlatformRect& area);
// Draws one line of text from the box's top-left corner, clipped to the box, in
// the system's default font, black on opaque white. A text wider than the box
// is drawn cut to what fits, at a whole UTF-8 character, with "..." after it
// (platform/text_fit.h): no more of it reaches the window system.
void platformDrawText(PaintHandle paint, const char* text, int32_t length,
                      const PlatformRect& box);
// The height of one line of that text: the next line's box starts this far down.
int32_t platformLineHeight(PaintHandle paint);

// Milliseconds since some fixed start, wrapping at 2^32.
uint32_t platformTickCount();
