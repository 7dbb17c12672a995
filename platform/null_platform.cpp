/*
 * Stands in for a window system by keeping all its state in one shared NullPlatform: a test fills
 * in the settings and the message queue, the shell runs against them, and the test then reads what
 * was recorded. Messages reach the shell as plain nested calls of the registered procedure, so
 * registration has to succeed before a call that sends one. Calls made by a handler are recorded
 * between the lines of the call that triggered it and whatever follows.
 */
#include "platform/null_platform.h"

#include <cstdio>
#include <string>

#include "platform/text_fit.h"

namespace {

// Only the addresses of these two objects matter: they give handles that are not null and differ
// from each other, and are not read through.
struct PlatformWindowTag {};
PlatformWindowTag theWindow;
struct PlatformPaintTag {};
PlatformPaintTag thePaint;

// Arguments widen to long long, so each format needs an ll conversion; surplus ones are ignored.
// Lines are cut at 159 characters.
void record(const char* format, long long a = 0, long long b = 0, long long c = 0,
            long long d = 0) {
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    nullPlatform().calls.emplace_back(line);
}

int64_t send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
    NullPlatform& p = nullPlatform();
    return p.procedure(nullWindow(), message, wParam, lParam);
}

}  // namespace

NullPlatform& nullPlatform() {
    static NullPlatform platform;
    return platform;
}

// Assigns over the same object, so references to it stay valid, but the procedure becomes null and
// a class must be registered again.
void resetNullPlatform() { nullPlatform() = NullPlatform{}; }

WindowHandle nullWindow() { return reinterpret_cast<WindowHandle>(&theWindow); }

bool platformRegisterClass(const WindowClass& windowClass) {
    NullPlatform& p = nullPlatform();
    record("registerClass");
    if (!p.registrationSucceeds) {
        p.texts.emplace_back(windowClass.registrationFailureText);
        return false;
    }
    p.procedure = windowClass.procedure;
    return true;
}

WindowHandle platformCreateWindow(const char*, const char* title, uint32_t style) {
    NullPlatform& p = nullPlatform();
    record("createWindow %llx", style);
    // Stored before the creation message, so that a style swap made by its handler returns this
    // style.
    p.title = title;
    p.style = style;
    // As on the real platforms, a refused creation destroys the window again.
    if (send(message::kCreate) == -1) {
        record("creation refused");
        p.destroyed = true;
        send(message::kDestroy);
        return nullptr;
    }
    // The size is read after the creation handler has run, so one that it set is reported. 640x480
    // is packed as 0x01E00280.
    send(message::kSize, 0, packClientSize(p.clientWidth, p.clientHeight));
    return nullWindow();
}

void platformShowWindow(WindowHandle, int showMode) {
    record("showWindow %lld", showMode);
    nullPlatform().style |= windowStyle::kVisible;
}

void platformUpdateWindow(WindowHandle) {
    record("updateWindow");
    send(message::kPaint);
}

bool platformGetMessage(PlatformMessage& message) {
    NullPlatform& p = nullPlatform();
    // An exhausted script becomes a quit with code -1, which ends a message loop that would
    // otherwise have nothing to wait for.
    if (!p.quitPosted && p.queue.empty()) {
        record("queue exhausted");
        p.quitPosted = true;
        p.quitCode = -1;
    }
    // A posted quit goes ahead of messages still queued, and repeats on every later call until the
    // reset.
    if (p.quitPosted) {
        message = {nullWindow(), message::kQuit, static_cast<uint64_t>(p.quitCode), 0};
        return false;
    }
    message = p.queue.front();
    message.window = nullWindow();
    p.queue.pop_front();
    return true;
}

void platformDispatchMessage(const PlatformMessage& message) {
    send(message.message, message.wParam, message.lParam);
}

int64_t platformDefaultProc(WindowHandle, uint32_t message, uint64_t, int64_t) {
    record("defaultProc %llx", message);
    if (message == message::kClose) {
        NullPlatform& p = nullPlatform();
        // The state changes before the destroy message, so its handler already finds the window
        // gone and the timer stopped.
        p.destroyed = true;
        p.timerRunning = false;
        send(message::kDestroy);
    }
    return 0;
}

void platformPostQuit(int exitCode) {
    record("postQuit %lld", exitCode);
    nullPlatform().quitPosted = true;
    nullPlatform().quitCode = exitCode;
}

PlatformRect platformMonitorRect(WindowHandle) {
    record("monitorRect");
    return nullPlatform().monitor;
}

void platformSetTimer(WindowHandle, uint32_t id, uint32_t periodMs) {
    record("setTimer %lld %lld", id, periodMs);
    nullPlatform().timerRunning = true;
}

uint32_t platformSetWindowStyle(WindowHandle, uint32_t style) {
    record("setWindowStyle %llx", style);
    NullPlatform& p = nullPlatform();
    const uint32_t previous = p.style;
    p.style = style;
    return previous;
}

void platformSetWindowPosTopmost(WindowHandle, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
    record("setWindowPosTopmost %lld %lld %lld %lld", x, y, width, height);
    NullPlatform& p = nullPlatform();
    // The new size is stored before the message goes out, so a handler that asks for the same size
    // again does not recurse.
    if (width != p.clientWidth || height != p.clientHeight) {
        p.clientWidth = width;
        p.clientHeight = height;
        send(message::kSize, 0, packClientSize(width, height));
    }
}

void platformSetClientSize(WindowHandle, int32_t width, int32_t height) {
    record("setClientSize %lld %lld", width, height);
    NullPlatform& p = nullPlatform();
    if (width != p.clientWidth || height != p.clientHeight) {
        p.clientWidth = width;
        p.clientHeight = height;
        send(message::kSize, 0, packClientSize(width, height));
    }
}

// The close comes next from the queue, before what was scripted.
void platformRequestClose(WindowHandle) {
    record("requestClose");
    nullPlatform().queue.push_front({nullWindow(), message::kClose, 0, 0});
}

bool platformShiftHeld() { return nullPlatform().shiftHeld; }

bool platformCloseOrResizePending(WindowHandle, uint64_t) {
    NullPlatform& p = nullPlatform();
    // The count runs on across frames. With pendingFromAsk at 3, asks 1 and 2 return false and the
    // third onwards true; the queue is not consulted.
    ++p.pendingAsks;
    return p.pendingFromAsk > 0 && p.pendingAsks >= p.pendingFromAsk;
}

void platformInvalidate(WindowHandle, const PlatformRect& area) {
    record("invalidate %lld %lld %lld %lld", area.left, area.top, area.right, area.bottom);
}

PaintHandle platformBeginPaint(WindowHandle) {
    record("beginPaint");
    return reinterpret_cast<PaintHandle>(&thePaint);
}

void platformEndPaint(WindowHandle, PaintHandle) { record("endPaint"); }

void platformPresent(PaintHandle, const uint32_t* pixels, int32_t width, int32_t height,
                     int32_t rowLength) {
    record("present %lldx%lld", width, height);
    if (pixels == nullptr) nullPlatform().calls.back() += " black";
    NullPlatform::Frame frame;
    frame.width = width;
    frame.height = height;
    for (int32_t y = 0; pixels != nullptr && width > 0 && y < height; ++y) {
        // Rows are stored without their padding: with width 5 and rowLength 8, row 1 is read from
        // pixel 8 and lands at index 5.
        const uint32_t* row = pixels + int64_t{y} * rowLength;
        frame.pixels.insert(frame.pixels.end(), row, row + width);
    }
    nullPlatform().frames.push_back(std::move(frame));
}

void platformFillBlack(PaintHandle, const PlatformRect& area) {
    record("fillBlack %lld %lld %lld %lld", area.left, area.top, area.right, area.bottom);
}

void platformDrawText(PaintHandle, const char* text, int32_t length, const PlatformRect& box) {
    NullPlatform& p = nullPlatform();
    record("drawText %lld %lld %lld %lld", box.left, box.top, box.right, box.bottom);
    p.texts.emplace_back(text, length);
    int32_t advance[256];
    for (int32_t& pixels : advance) pixels = p.charWidth;
    // With 6-pixel glyphs, 20 characters in a 100-pixel box are cut to 13: 78 pixels plus 18 for
    // the mark.
    const FittedLine line = fitLine(text, length, box.right - box.left, advance);
    p.shown.emplace_back(text, line.length);
    if (line.cut) p.shown.back() += kCutMark;
}

int32_t platformLineHeight(PaintHandle) { return nullPlatform().lineHeight; }

uint32_t platformTickCount() {
    NullPlatform& p = nullPlatform();
    // Ticks of 10 and 20 give 10, 20, 20 and so on; with none scripted the result stays 0.
    if (!p.ticks.empty()) {
        p.lastTick = p.ticks.front();
        p.ticks.pop_front();
    }
    return p.lastTick;
}
