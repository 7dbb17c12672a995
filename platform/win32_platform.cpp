// The Win32 backend: the user32, gdi32 and kernel32 calls that the shell was
// designed on, made as the shell names them.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/text_fit.h"

namespace {

// Passes the shell's platform calls on to Win32. Registration stores the shell's procedure, and
// messages for windows of that class reach it through one static callback, so registering has to
// come before creating a window. The loop reads into a shared message record, and dispatch
// compares against that record to keep what the shell's smaller message type leaves out. Painting
// runs between a begin and an end call that share one paint record, whose device context the
// drawing calls use.
WindowProc classProcedure = nullptr;
MSG lastMessage{};  // what platformGetMessage read last, with its time and point

struct Paint {
    HWND window;
    PAINTSTRUCT paint;
    HDC windowDc;
    HDC dc;  // where the paint draws: the back picture, or the window itself
};
Paint currentPaint{};  // one paint at a time, on the main thread

// A paint draws the frame and its text into this picture of the client area
// and copies it to the window at its end, at once: a reader of the screen
// never sees the frame without its text. Kept while the client size stays;
// none for a client larger than the screen, which is drawn directly.
struct BackPicture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    int width = 0;
    int height = 0;
};
BackPicture back;

void releaseBackPicture() {
    if (back.dc != nullptr) {
        SelectObject(back.dc, back.previous);
        DeleteDC(back.dc);
    }
    if (back.bitmap != nullptr) DeleteObject(back.bitmap);
    back = BackPicture{};
}

HDC backPictureFor(HWND window, HDC windowDc) {
    RECT client{};
    if (windowDc == nullptr || !GetClientRect(window, &client)) return windowDc;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int64_t screen = int64_t{GetSystemMetrics(SM_CXVIRTUALSCREEN)} *
                           GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0 || int64_t{width} * height > screen) {
        releaseBackPicture();
        return windowDc;
    }
    if (back.dc != nullptr && back.width == width && back.height == height) return back.dc;
    releaseBackPicture();
    // 32 bits a pixel whatever the display's depth: the frame goes in as it
    // is, and the copy to the window converts it once, as a direct draw would.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    back.dc = CreateCompatibleDC(windowDc);
    back.bitmap = back.dc != nullptr
                      ? CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                      : nullptr;
    if (back.bitmap == nullptr) {
        releaseBackPicture();
        return windowDc;
    }
    back.previous = SelectObject(back.dc, back.bitmap);
    back.width = width;
    back.height = height;
    PatBlt(back.dc, 0, 0, width, height, BLACKNESS);
    return back.dc;
}

// While a frame renders, the queue is looked at this often at most.
constexpr DWORD kPendingCheckMs = 5;
DWORD lastPendingCheck = 0;
bool checkingPending = false;  // inside platformCloseOrResizePending
bool closeOrSizeSent = false;  // a close or a size came in meanwhile

HWND toHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle toHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }
Paint* toPaint(PaintHandle paint) { return reinterpret_cast<Paint*>(paint); }

LRESULT CALLBACK dispatchToShell(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Looking at the queue delivers the messages that other threads and the
    // system send meanwhile. The shell's state is the frame's until it ends:
    // what the shell handles waits in the queue, and counts as pending.
    if (checkingPending) {
        switch (message) {
            case WM_SIZE:
            case WM_CLOSE:
                closeOrSizeSent = true;
                [[fallthrough]];
            case WM_KEYDOWN:
                PostMessageA(window, message, wParam, lParam);
                return 0;
            default:
                return DefWindowProcA(window, message, wParam, lParam);
        }
    }
    return classProcedure(toHandle(window), message, wParam, lParam);
}

// A press in the window's frame that sizes or closes it, once handled.
bool sizesOrCloses(WPARAM hitTest) {
    switch (hitTest) {
        case HTCLOSE:
        case HTMINBUTTON:
        case HTMAXBUTTON:
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
            return true;
        default:
            return false;
    }
}

bool isWindowCommand(WPARAM command) {
    switch (command & 0xFFF0) {
        case SC_CLOSE:
        case SC_SIZE:
        case SC_MINIMIZE:
        case SC_MAXIMIZE:
        case SC_RESTORE:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool platformRegisterClass(const WindowClass& windowClass) {
    // Stored before any window can exist, because CreateWindowExA already sends messages through
    // dispatchToShell before it returns.
    classProcedure = windowClass.procedure;
    WNDCLASSA record{};
    // A change of width or height invalidates the whole client area instead of just the strip that
    // was uncovered.
    record.style = CS_HREDRAW | CS_VREDRAW;
    record.lpfnWndProc = dispatchToShell;
    record.cbClsExtra = 0;
    record.cbWndExtra = 0;
    record.hInstance = GetModuleHandleA(nullptr);
    record.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    record.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system color stands in for a brush as its index plus one, so that index 0 cannot be
    // mistaken for a null brush.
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
    closeOrSizeSent = false;  // what came in is in the queue now
    const BOOL result = GetMessageA(&lastMessage, nullptr, 0, 0);
    message = {toHandle(lastMessage.hwnd), lastMessage.message, lastMessage.wParam,
               lastMessage.lParam};
    return result > 0;  // 0 on the quit message, -1 on an error
}

void platformDispatchMessage(const PlatformMessage& message) {
    // The message read last keeps its time and cursor point; any other is
    // dispatched as it is given.
    MSG native = lastMessage;
    // Four equal fields mean that this is the message just read, and the full record is used.
    if (toHandle(native.hwnd) != message.window || native.message != message.message ||
        native.wParam != message.wParam || native.lParam != message.lParam) {
        // Cleared first, so a message made by the shell carries zeros for time and point and not
        // those of an unrelated one.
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
    // The nearest monitor is used even when the window lies outside all of them. The rectangle is
    // the whole monitor, taskbar included.
    GetMonitorInfoA(MonitorFromWindow(toHwnd(window), MONITOR_DEFAULTTONEAREST), &info);
    return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
            info.rcMonitor.bottom};
}

void platformSetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) {
    // With no callback the timer arrives as WM_TIMER through the message loop. A second call with
    // the same window and id replaces the running timer.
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
    // The client rectangle grows outward by the frame, so left and top turn negative. With borders
    // of 8 and a top of 31, 640 x 480 becomes (-8, -31) to (648, 488), an outer size of 656 x 519.
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void platformRequestClose(WindowHandle window) {
    // Posted, not sent: the call returns at once and the close is handled when the loop gets to
    // it.
    PostMessageA(toHwnd(window), WM_CLOSE, 0, 0);
}

// The high bit means held down; the low bit is the toggle state and is masked off. The state is
// that of the last message read, not of this instant.
bool platformShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

bool platformCloseOrResizePending(WindowHandle window, uint64_t closeKey) {
    const DWORD now = GetTickCount();
    if (now - lastPendingCheck < kPendingCheckMs) return false;
    lastPendingCheck = now;
    const HWND hwnd = toHwnd(window);
    const UINT peek = PM_NOREMOVE | PM_NOYIELD;
    checkingPending = true;
    MSG m{};
    // A posted close (WM_QUIT too: it passes every filter), the window
    // manager's close or size command, a press on the frame's buttons or edges,
    // the close key or Alt+F4: the first of each kind in the queue.
    bool pending = PeekMessageA(&m, nullptr, WM_CLOSE, WM_CLOSE, peek) != 0;
    pending = pending || (PeekMessageA(&m, hwnd, WM_SYSCOMMAND, WM_SYSCOMMAND, peek) &&
                          isWindowCommand(m.wParam));
    pending = pending || (PeekMessageA(&m, hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, peek) &&
                          sizesOrCloses(m.wParam));
    pending = pending ||
              (PeekMessageA(&m, hwnd, WM_KEYDOWN, WM_KEYDOWN, peek) && m.wParam == closeKey);
    pending = pending || (PeekMessageA(&m, hwnd, WM_SYSKEYDOWN, WM_SYSKEYDOWN, peek) &&
                          m.wParam == VK_F4);
    checkingPending = false;
    return pending || closeOrSizeSent;
}

void platformInvalidate(WindowHandle window, const PlatformRect& area) {
    const RECT rect{area.left, area.top, area.right, area.bottom};
    InvalidateRect(toHwnd(window), &rect, FALSE);
}

PaintHandle platformBeginPaint(WindowHandle window) {
    currentPaint.window = toHwnd(window);
    currentPaint.windowDc = BeginPaint(currentPaint.window, &currentPaint.paint);
    currentPaint.dc = backPictureFor(currentPaint.window, currentPaint.windowDc);
    return reinterpret_cast<PaintHandle>(&currentPaint);
}

void platformEndPaint(WindowHandle window, PaintHandle paint) {
    Paint& p = *toPaint(paint);
    if (p.dc != nullptr && p.dc == back.dc)
        BitBlt(p.windowDc, 0, 0, back.width, back.height, back.dc, 0, 0, SRCCOPY);
    EndPaint(toHwnd(window), &p.paint);
    p.dc = nullptr;
}

void platformPresent(PaintHandle paint, const uint32_t* pixels, int32_t width, int32_t height,
                     int32_t rowLength) {
    const HDC dc = toPaint(paint)->dc;
    if (dc == nullptr || width <= 0 || height <= 0) return;
    const RECT area{0, 0, width, height};
    const int64_t bytes = int64_t{rowLength} * height * 4;
    if (pixels == nullptr || bytes > INT32_MAX) {
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    // A 32-bit top-down DIB (blue in the lowest byte, as the pixels are) as wide
    // as a row, of which the left `width` pixels are drawn: GDI converts it to
    // whatever depth the display has, 16 and 24 bits too. Where it draws no line
    // (out of its memory), the area shows black.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = rowLength;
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
    const HDC dc = toPaint(paint)->dc;
    if (dc == nullptr) return;
    INT widths[256] = {};
    if (!GetCharWidth32A(dc, 0, 255, widths)) return;
    int32_t advance[256];
    for (int byte = 0; byte < 256; ++byte) advance[byte] = widths[byte];
    const FittedLine line = fitLine(text, length, box.right - box.left, advance);
    std::string shown(text, size_t(line.length > 0 ? line.length : 0));
    if (line.cut) shown += kCutMark;
    DrawTextA(dc, shown.data(), int(shown.size()), &rect, 0);
}

int32_t platformLineHeight(PaintHandle paint) {
    TEXTMETRICA metrics{};
    if (toPaint(paint)->dc == nullptr || !GetTextMetricsA(toPaint(paint)->dc, &metrics))
        return 16;
    return metrics.tmHeight;
}

// Milliseconds since the system started, wrapping to 0 after about 49.7 days.
uint32_t platformTickCount() { return GetTickCount(); }
