// The Win32 backend: the user32, gdi32 and kernel32 calls that the shell was
// designed on, made as the shell names them.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

WindowProc classProcedure = nullptr;
MSG lastMessage{};  // what platformGetMessage read last, with its time and point

struct Paint {
    HWND window;
    PAINTSTRUCT paint;
    HDC dc;
};
Paint currentPaint{};  // one paint at a time, on the main thread

HWND toHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle toHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }
Paint* toPaint(PaintHandle paint) { return reinterpret_cast<Paint*>(paint); }

LRESULT CALLBACK dispatchToShell(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return classProcedure(toHandle(window), message, wParam, lParam);
}

}  // namespace

bool platformRegisterClass(const WindowClass& windowClass) {
    classProcedure = windowClass.procedure;
    WNDCLASSA record{};
    record.style = CS_HREDRAW | CS_VREDRAW;
    record.lpfnWndProc = dispatchToShell;
    record.cbClsExtra = 0;
    record.cbWndExtra = 0;
    record.hInstance = GetModuleHandleA(nullptr);
    record.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    record.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    record.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(5));  // COLOR_MENU + 1
    record.lpszMenuName = nullptr;
    record.lpszClassName = windowClass.name;
    if (RegisterClassA(&record) != 0) return true;
    MessageBoxA(nullptr, windowClass.registrationFailureText, windowClass.name, MB_ICONERROR);
    return false;
}

WindowHandle platformCreateWindow(const char* className, const char* title, uint32_t style) {
    return toHandle(CreateWindowExA(0, className, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr));
}

void platformShowWindow(WindowHandle window, int showMode) {
    ShowWindow(toHwnd(window), showMode);
}

void platformUpdateWindow(WindowHandle window) { UpdateWindow(toHwnd(window)); }

bool platformGetMessage(PlatformMessage& message) {
    const BOOL result = GetMessageA(&lastMessage, nullptr, 0, 0);
    message = {toHandle(lastMessage.hwnd), lastMessage.message, lastMessage.wParam,
               lastMessage.lParam};
    return result > 0;  // 0 on the quit message, -1 on an error
}

void platformDispatchMessage(const PlatformMessage& message) {
    // The message read last keeps its time and cursor point; any other is
    // dispatched as it is given.
    MSG native = lastMessage;
    if (toHandle(native.hwnd) != message.window || native.message != message.message ||
        native.wParam != message.wParam || native.lParam != message.lParam) {
        native = MSG{};
        native.hwnd = toHwnd(message.window);
        native.message = message.message;
        native.wParam = static_cast<WPARAM>(message.wParam);
        native.lParam = static_cast<LPARAM>(message.lParam);
    }
    TranslateMessage(&native);
    DispatchMessageA(&native);
}

int64_t platformDefaultProc(WindowHandle window, uint32_t message, uint64_t wParam,
                            int64_t lParam) {
    return DefWindowProcA(toHwnd(window), message, wParam, lParam);
}

void platformPostQuit(int exitCode) { PostQuitMessage(exitCode); }

PlatformRect platformMonitorRect(WindowHandle window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;  // 40
    GetMonitorInfoA(MonitorFromWindow(toHwnd(window), MONITOR_DEFAULTTONEAREST), &info);
    return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
            info.rcMonitor.bottom};
}

void platformSetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) {
    SetTimer(toHwnd(window), id, periodMs, nullptr);
}

uint32_t platformSetWindowStyle(WindowHandle window, uint32_t style) {
    return static_cast<uint32_t>(SetWindowLongA(toHwnd(window), GWL_STYLE, LONG(style)));
}

void platformSetWindowPosTopmost(WindowHandle window, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
    // SWP_FRAMECHANGED makes the new style's frame show: without it the framed
    // style comes back but its non-client area is not recalculated.
    SetWindowPos(toHwnd(window), HWND_TOPMOST, x, y, width, height, SWP_FRAMECHANGED);
}

void platformSetClientSize(WindowHandle window, int32_t width, int32_t height) {
    const HWND hwnd = toHwnd(window);
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void platformRequestClose(WindowHandle window) {
    PostMessageA(toHwnd(window), WM_CLOSE, 0, 0);
}

bool platformShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

void platformInvalidate(WindowHandle window, const PlatformRect& area) {
    const RECT rect{area.left, area.top, area.right, area.bottom};
    InvalidateRect(toHwnd(window), &rect, FALSE);
}

PaintHandle platformBeginPaint(WindowHandle window) {
    currentPaint.window = toHwnd(window);
    currentPaint.dc = BeginPaint(currentPaint.window, &currentPaint.paint);
    return reinterpret_cast<PaintHandle>(&currentPaint);
}

void platformEndPaint(WindowHandle window, PaintHandle paint) {
    EndPaint(toHwnd(window), &toPaint(paint)->paint);
}

void platformPresent(PaintHandle paint, const uint32_t* pixels, int32_t width,
                     int32_t height) {
    const HDC dc = toPaint(paint)->dc;
    if (dc == nullptr || width <= 0 || height <= 0) return;
    const RECT area{0, 0, width, height};
    const int64_t bytes = int64_t{width} * height * 4;
    if (pixels == nullptr || bytes > INT32_MAX) {
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    // A 32-bit top-down DIB (blue in the lowest byte, as the pixels are): GDI
    // converts it to whatever depth the display has, 16 and 24 bits too. Where
    // it draws no line (out of its memory), the area shows black.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // row 0 at the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), pixels,
                          &info, DIB_RGB_COLORS) == 0)
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void platformFillBlack(PaintHandle paint, const PlatformRect& area) {
    const RECT rect{area.left, area.top, area.right, area.bottom};
    if (toPaint(paint)->dc == nullptr) return;
    FillRect(toPaint(paint)->dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void platformDrawText(PaintHandle paint, const char* text, int32_t length,
                      const PlatformRect& box) {
    RECT rect{box.left, box.top, box.right, box.bottom};
    if (toPaint(paint)->dc == nullptr) return;
    DrawTextA(toPaint(paint)->dc, text, length, &rect, 0);
}

int32_t platformLineHeight(PaintHandle paint) {
    TEXTMETRICA metrics{};
    if (toPaint(paint)->dc == nullptr || !GetTextMetricsA(toPaint(paint)->dc, &metrics))
        return 16;
    return metrics.tmHeight;
}

uint32_t platformTickCount() { return GetTickCount(); }
