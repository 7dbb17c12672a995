// The X11 backend: one top-level window drawn with Xlib, the monitor from
// XRandR, and frames presented through MIT-SHM, or XPutImage where shared
// memory cannot be attached (a remote display).

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/text_fit.h"

namespace {

constexpr int kDefaultWidth = 640;  // the size the window opens with
constexpr int kDefaultHeight = 480;
constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kWhite = 0xFFFFFF;
// Coordinates on the wire are 16-bit: text drawn from beyond this x wraps.
constexpr int kLargestX = 32767;
// While a frame renders, the event queue is looked at this often at most.
constexpr uint64_t kPendingCheckMs = 5;

// Server ids of names, fetched once at registration because each lookup costs a round trip.
struct Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, netWmState, netWmStateAbove,
        motifWmHints;
};

// What _MOTIF_WM_HINTS holds: flags, functions, decorations, input mode, status.
struct MotifHints {
    // Xlib takes 32-bit property items as longs, which are 8 bytes on 64-bit Linux, so these
    // fields must stay long and not become uint32_t.
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
};
constexpr unsigned long kMotifDecorationsFlag = 2;

// The process's one connection to the X server and what lives as long as it:
// the visual and colormap of our windows, the atoms, the class's procedure,
// the quit request, and the state of the error handlers and of the last key.
struct X11Connection {
    Display* display = nullptr;
    Visual* visual = nullptr;
    int screen = 0;
    Colormap colormap = 0;
    Atoms atoms{};
    WindowProc procedure = nullptr;
    bool quit = false;
    int quitCode = 0;
    int lastError = 0;  // the protocol error that a checked call caught, or 0
    bool sharedMemory = false;
    // What XSetErrorHandler returned at registration; onProtocolError hands on the errors that are
    // not about our window.
    int (*xlibErrorHandler)(Display*, XErrorEvent*) = nullptr;
    // Kept after the close has been sent, so that late errors about this id are still recognized
    // as ours.
    Window gone = 0;            // a window of ours that another client destroyed
    bool closePending = false;  // and the close that this means, not yet sent
    bool shiftHeld = false;     // in the key event translated last
};
X11Connection connection;

}  // namespace

struct PlatformWindow {
    Window id = 0;
    GC gc = nullptr;
    int fontAscent = 0;
    int fontDescent = 0;
    int32_t advance[256] = {};         // of each byte in the GC's font
    int createdWidth = kDefaultWidth;  // the size that the first size message reports
    int createdHeight = kDefaultHeight;
    bool closeRequested = false;
    uint32_t style = 0;
    int reportedWidth = -1;  // the client size of the last size message
    int reportedHeight = -1;
    bool mapped = false;
    bool paintPending = false;
    bool timerRunning = false;
    uint32_t timerId = 0;
    uint32_t timerPeriod = 0;
    uint64_t nextTick = 0;
    uint64_t nextPendingCheck = 0;  // while a frame renders
    uint64_t closeKey = 0;          // the virtual key that pendingKeycode is of
    unsigned pendingKeycode = 0;
    // The shared-memory image of the last present, kept while its size fits.
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    // A paint draws the frame and its text into this picture of the client
    // area and copies it to the window at its end, in one request: a reader of
    // the screen never sees the frame without its text. Kept while the client
    // size stays; none for a client larger than the screen, which is drawn
    // directly.
    Pixmap back = 0;
    int backWidth = 0;
    int backHeight = 0;
    Drawable target = 0;  // where the paint under way draws
};

namespace {

// The monotonic clock does not jump when the system time is set, which would stall or rush the
// timer. 12 s and 345678901 ns give 12345.
uint64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

int recordError(Display*, XErrorEvent* error) {
    connection.lastError = error->error_code;
    return 0;
}

// Declared ahead because the error handler needs it, while the window pointer it reads is defined
// further down.
bool isOurs(Window id);

// The handler outside checked calls: requests on a window of ours that another
// client has destroyed (a present, a style change made before the news came)
// fail harmlessly and close it; every other error goes to Xlib's own handler,
// which reports it and ends the program.
int onProtocolError(Display* display, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        isOurs(error->resourceid)) {
        if (connection.gone != error->resourceid) connection.closePending = true;
        connection.gone = error->resourceid;
        return 0;
    }
    return connection.xlibErrorHandler(display, error);
}

// Catches the protocol errors of the calls made between its making and
// finished(), which waits for the server's answer; every other error keeps the
// handler that was there before (Xlib's own reports and ends the program).
class CheckedCalls {
public:
    CheckedCalls() : previous_(XSetErrorHandler(recordError)) { connection.lastError = 0; }
    ~CheckedCalls() { XSetErrorHandler(previous_); }
    CheckedCalls(const CheckedCalls&) = delete;
    CheckedCalls& operator=(const CheckedCalls&) = delete;

    // The error code of the first failed call, or 0.
    int finished() {
        XSync(connection.display, False);
        return connection.lastError;
    }

private:
    int (*previous_)(Display*, XErrorEvent*);
};

void closeDisplay() {
    if (connection.display == nullptr) return;
    if (connection.colormap) XFreeColormap(connection.display, connection.colormap);
    connection.colormap = 0;
    XCloseDisplay(connection.display);
    connection.display = nullptr;
}

std::string errorText(int code) {
    char text[256] = {};
    XGetErrorText(connection.display, code, text, sizeof text);
    return text;
}

int64_t send(PlatformWindow* window, uint32_t message, uint64_t wParam = 0,
             int64_t lParam = 0) {
    return connection.procedure(window, message, wParam, lParam);
}

// The 32-bit image path copies 0x00RRGGBB words as they are.
bool findTrueColorVisual() {
    XVisualInfo wanted{};
    wanted.screen = connection.screen;
    wanted.depth = 24;
    wanted.c_class = TrueColor;
    wanted.red_mask = 0xFF0000;
    wanted.green_mask = 0xFF00;
    wanted.blue_mask = 0xFF;
    const long mask = VisualScreenMask | VisualDepthMask | VisualClassMask |
                      VisualRedMaskMask | VisualGreenMaskMask | VisualBlueMaskMask;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(connection.display, mask, &wanted, &count);
    if (found == nullptr) return false;
    connection.visual = found[0].visual;
    for (int i = 0; i < count; ++i)
        if (found[i].visual == DefaultVisual(connection.display, connection.screen))
            connection.visual = found[i].visual;
    XFree(found);

    bool thirtyTwoBits = false;
    int formats = 0;
    XPixmapFormatValues* list = XListPixmapFormats(connection.display, &formats);
    for (int i = 0; i < formats; ++i)
        if (list[i].depth == 24 && list[i].bits_per_pixel == 32) thirtyTwoBits = true;
    if (list != nullptr) XFree(list);
    return thirtyTwoBits;
}

void probeSharedMemory() {
    connection.sharedMemory = XShmQueryExtension(connection.display) &&
                              ImageByteOrder(connection.display) == LSBFirst;
}

void releaseImage(PlatformWindow* window) {
    if (window->image == nullptr) return;
    if (window->segment.shmaddr != nullptr) {
        XShmDetach(connection.display, &window->segment);
        XSync(connection.display, False);
        shmdt(window->segment.shmaddr);
    }
    window->image->data = nullptr;
    XDestroyImage(window->image);
    window->image = nullptr;
    window->segment = XShmSegmentInfo{};
}

// A shared-memory image of exactly width x height, or null when shared memory
// cannot be used; a failed attach (BadAccess on a remote display) turns it off.
// The image refers to the window's segment record, which outlives it.
XImage* sharedImage(PlatformWindow* window, int width, int height) {
    if (!connection.sharedMemory) return nullptr;
    if (window->image && window->image->width == width && window->image->height == height)
        return window->image;
    releaseImage(window);
    XShmSegmentInfo& segment = window->segment;
    XImage* image = XShmCreateImage(connection.display, connection.visual, 24, ZPixmap,
                                    nullptr, &segment, unsigned(width), unsigned(height));
    if (image == nullptr) return nullptr;
    const size_t bytes = size_t(image->bytes_per_line) * size_t(height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : nullptr;
    bool attached = false;
    if (address != nullptr && address != reinterpret_cast<void*>(-1)) {
        segment.shmaddr = static_cast<char*>(address);
        segment.readOnly = False;
        CheckedCalls check;
        XShmAttach(connection.display, &segment);
        attached = check.finished() == 0;
        if (!attached) shmdt(address);
    }
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);  // freed once detached
    if (!attached) {
        XDestroyImage(image);
        segment = XShmSegmentInfo{};
        connection.sharedMemory = false;
        return nullptr;
    }
    image->data = segment.shmaddr;
    window->image = image;
    return image;
}

void releaseBackBuffer(PlatformWindow* window) {
    if (window->back != 0) XFreePixmap(connection.display, window->back);
    window->back = 0;
    window->backWidth = 0;
    window->backHeight = 0;
}

// Where a paint of the client area draws: a picture of it kept from paint to
// paint (black when new), or the window itself where the client is larger
// than the screen or no picture can be had.
Drawable paintTarget(PlatformWindow* window) {
    const int width = window->reportedWidth;
    const int height = window->reportedHeight;
    const int64_t screen = int64_t{DisplayWidth(connection.display, connection.screen)} *
                           DisplayHeight(connection.display, connection.screen);
    if (width <= 0 || height <= 0 || int64_t{width} * height > screen) {
        releaseBackBuffer(window);
        return window->id;
    }
    if (window->back != 0 && window->backWidth == width && window->backHeight == height)
        return window->back;
    releaseBackBuffer(window);
    CheckedCalls check;
    const Pixmap back =
        XCreatePixmap(connection.display, window->id, unsigned(width), unsigned(height), 24);
    if (check.finished() != 0) return window->id;
    window->back = back;
    window->backWidth = width;
    window->backHeight = height;
    XSetForeground(connection.display, window->gc, kBlack);
    XFillRectangle(connection.display, back, window->gc, 0, 0, unsigned(width),
                   unsigned(height));
    return back;
}

void setDecorations(PlatformWindow* window, bool decorated) {
    const MotifHints hints{kMotifDecorationsFlag, 0, decorated ? 1ul : 0ul, 0, 0};
    XChangeProperty(connection.display, window->id, connection.atoms.motifWmHints,
                    connection.atoms.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&hints), 5);
}

void setAbove(PlatformWindow* window) {
    if (!window->mapped) {
        XChangeProperty(
            connection.display, window->id, connection.atoms.netWmState, XA_ATOM, 32,
            PropModeReplace,
            reinterpret_cast<const unsigned char*>(&connection.atoms.netWmStateAbove), 1);
        return;
    }
    // A mapped window asks the window manager, which owns the property then.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->id;
    event.xclient.message_type = connection.atoms.netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = long(connection.atoms.netWmStateAbove);
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(connection.display, RootWindow(connection.display, connection.screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void querySize(PlatformWindow* window, int& width, int& height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection.display, window->id, &attributes);
    width = attributes.width;
    height = attributes.height;
}

// A size message when the client size differs from the one reported last.
bool sizeMessage(PlatformWindow* window, int width, int height, PlatformMessage& out) {
    // Mapping, configure events and platformShowWindow can report the same size more than once;
    // the shell hears of it a single time.
    if (width == window->reportedWidth && height == window->reportedHeight) return false;
    window->reportedWidth = width;
    window->reportedHeight = height;
    out = {window, message::kSize, 0, packClientSize(width, height)};
    return true;
}

uint64_t virtualKey(XKeyEvent& key) {
    // Index 0 takes the symbol without Shift, so a letter gives the same key either way.
    const KeySym sym = XLookupKeysym(&key, 0);
    switch (sym) {
        case XK_Escape:
            return kKeyEscape;
        case XK_Return:
            return 0x0D;
        case XK_space:
            return kKeySpace;
        case XK_F5:
            return kKeyF5;
        case XK_Home:
        case XK_KP_Home:
            return kKeyHome;
        case XK_Left:
        case XK_KP_Left:
            return kKeyLeft;
        case XK_Up:
        case XK_KP_Up:
            return kKeyUp;
        case XK_Right:
        case XK_KP_Right:
            return kKeyRight;
        case XK_Down:
        case XK_KP_Down:
            return kKeyDown;
        default:
            break;
    }
    // Letters map to their capitals: the A key gives 0x61, which becomes 0x41; the 5 key stays
    // 0x35. The bound comes first because isalnum is undefined for large symbol values.
    if (sym < 0x80 && std::isalnum(int(sym))) return uint64_t(std::toupper(int(sym)));
    return 0;  // a key the shell has no use for
}

// Set by platformCreateWindow and cleared by destroyWindow; the loop and translate() test it
// before using a window.
PlatformWindow* theWindow = nullptr;

bool isOurs(Window id) {
    return (theWindow != nullptr && theWindow->id == id) ||
           (connection.gone != 0 && connection.gone == id);
}

bool translate(XEvent& event, PlatformMessage& out) {
    PlatformWindow* window = theWindow;
    if (window == nullptr || event.xany.window != window->id) return false;
    switch (event.type) {
        case Expose:
            window->paintPending = true;
            return false;
        case ConfigureNotify:
            // A minimized window stays at 0 x 0 until it is restored, whatever
            // sizes it is given meanwhile; the mapping reports the real one.
            if (!window->mapped) return false;
            return sizeMessage(window, event.xconfigure.width, event.xconfigure.height, out);
        case UnmapNotify:  // minimized: nothing of the client area is seen
            window->mapped = false;
            return sizeMessage(window, 0, 0, out);
        case MapNotify: {
            window->mapped = true;
            window->paintPending = true;
            int width = 0, height = 0;
            querySize(window, width, height);
            return sizeMessage(window, width, height, out);
        }
        case KeyPress:
            connection.shiftHeld = (event.xkey.state & ShiftMask) != 0;
            out = {window, message::kKeyDown, virtualKey(event.xkey), 1};
            return true;
        case DestroyNotify:
            if (event.xdestroywindow.window == window->id && connection.gone != window->id) {
                connection.gone = window->id;
                connection.closePending = true;
            }
            return false;
        case ClientMessage:
            if (event.xclient.message_type == connection.atoms.wmProtocols &&
                Atom(event.xclient.data.l[0]) == connection.atoms.wmDeleteWindow) {
                out = {window, message::kClose, 0, 0};
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Notes whether the event queue holds what the pending check looks for, as
// XCheckIfEvent's predicate; it matches nothing, so that every event stays in
// the queue. It may call no Xlib function.
struct PendingScan {
    const PlatformWindow* window;
    bool found;
};

Bool notePending(Display*, XEvent* event, XPointer argument) {
    auto* scan = reinterpret_cast<PendingScan*>(argument);
    const PlatformWindow* window = scan->window;
    if (event->xany.window != window->id) return False;
    switch (event->type) {
        case ConfigureNotify:  // as translate makes size messages of them
            if (window->mapped && (event->xconfigure.width != window->reportedWidth ||
                                   event->xconfigure.height != window->reportedHeight))
                scan->found = true;
            break;
        case UnmapNotify:
            if (window->mapped) scan->found = true;
            break;
        case DestroyNotify:
            scan->found = true;
            break;
        case ClientMessage:
            if (event->xclient.message_type == connection.atoms.wmProtocols &&
                Atom(event->xclient.data.l[0]) == connection.atoms.wmDeleteWindow)
                scan->found = true;
            break;
        case KeyPress:
            if (window->pendingKeycode != 0 && event->xkey.keycode == window->pendingKeycode)
                scan->found = true;
            break;
        default:
            break;
    }
    return False;
}

void destroyWindow(PlatformWindow* window) {
    send(window, message::kDestroy);
    releaseImage(window);
    releaseBackBuffer(window);
    XFreeGC(connection.display, window->gc);
    XDestroyWindow(connection.display, window->id);
    XFlush(connection.display);
    if (theWindow == window) theWindow = nullptr;
    delete window;
}

void reportNoDisplay(const std::string& reason) {
    std::fprintf(stderr, "Orbshade: cannot open display: %s\n", reason.c_str());
}

}  // namespace

bool platformRegisterClass(const WindowClass& windowClass) {
    const char* name = std::getenv("DISPLAY");
    connection.display = XOpenDisplay(nullptr);
    if (connection.display == nullptr) {
        if (name == nullptr || *name == '\0')
            reportNoDisplay("DISPLAY is not set");
        else
            reportNoDisplay(std::string("no X server answers at \"") + name + "\"");
        return false;
    }
    connection.screen = DefaultScreen(connection.display);
    connection.xlibErrorHandler = XSetErrorHandler(onProtocolError);
    if (!findTrueColorVisual()) {
        reportNoDisplay(std::string("\"") + DisplayString(connection.display) +
                        "\" has no 24-bit TrueColor visual with masks ff0000/ff00/ff and 32 "
                        "bits per pixel");
        XCloseDisplay(connection.display);
        connection.display = nullptr;
        return false;
    }
    // Held keys then repeat as presses alone, each a key-down of its own.
    XkbSetDetectableAutoRepeat(connection.display, True, nullptr);
    probeSharedMemory();
    connection.colormap =
        XCreateColormap(connection.display, RootWindow(connection.display, connection.screen),
                        connection.visual, AllocNone);
    connection.atoms.wmProtocols = XInternAtom(connection.display, "WM_PROTOCOLS", False);
    connection.atoms.wmDeleteWindow =
        XInternAtom(connection.display, "WM_DELETE_WINDOW", False);
    connection.atoms.netWmName = XInternAtom(connection.display, "_NET_WM_NAME", False);
    connection.atoms.utf8String = XInternAtom(connection.display, "UTF8_STRING", False);
    connection.atoms.netWmState = XInternAtom(connection.display, "_NET_WM_STATE", False);
    connection.atoms.netWmStateAbove =
        XInternAtom(connection.display, "_NET_WM_STATE_ABOVE", False);
    connection.atoms.motifWmHints = XInternAtom(connection.display, "_MOTIF_WM_HINTS", False);
    connection.procedure = windowClass.procedure;
    return true;
}

WindowHandle platformCreateWindow(const char* className, const char* title, uint32_t style) {
    XSetWindowAttributes attributes{};
    attributes.colormap = connection.colormap;
    attributes.background_pixel = kBlack;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    CheckedCalls check;
    const Window id =
        XCreateWindow(connection.display, RootWindow(connection.display, connection.screen), 0,
                      0, kDefaultWidth, kDefaultHeight, 0, 24, InputOutput, connection.visual,
                      CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    // A paint's copy from its picture asks for no exposure events back.
    XGCValues values{};
    values.graphics_exposures = False;
    const GC gc =
        id != 0 ? XCreateGC(connection.display, id, GCGraphicsExposures, &values) : nullptr;
    if (const int error = check.finished(); error != 0 || id == 0 || gc == nullptr) {
        std::fprintf(stderr, "Orbshade: cannot create the window: %s\n",
                     error != 0 ? errorText(error).c_str() : "the server refused it");
        if (gc != nullptr) XFreeGC(connection.display, gc);
        if (id != 0) XDestroyWindow(connection.display, id);
        closeDisplay();
        return nullptr;
    }

    XStoreName(connection.display, id, title);
    XChangeProperty(connection.display, id, connection.atoms.netWmName,
                    connection.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    XClassHint classHint{const_cast<char*>("orbshade"), const_cast<char*>(className)};
    XSetClassHint(connection.display, id, &classHint);
    XSetWMProtocols(connection.display, id, &connection.atoms.wmDeleteWindow, 1);
    XSizeHints sizeHints{};
    sizeHints.flags = PSize;
    sizeHints.width = kDefaultWidth;
    sizeHints.height = kDefaultHeight;
    XSetWMNormalHints(connection.display, id, &sizeHints);

    auto* window = new PlatformWindow;
    window->id = id;
    window->style = style;
    window->gc = gc;
    if (XFontStruct* font = XQueryFont(connection.display, XGContextFromGC(window->gc))) {
        window->fontAscent = font->ascent;
        window->fontDescent = font->descent;
        for (int byte = 0; byte < 256; ++byte) {
            const char glyph = static_cast<char>(byte);
            window->advance[byte] = XTextWidth(font, &glyph, 1);
        }
        XFreeFontInfo(nullptr, font, 1);
    }
    theWindow = window;

    // A refused creation destroys the window again, with its destroy message,
    // and ends the use of the display.
    if (send(window, message::kCreate) == -1) {
        destroyWindow(window);
        closeDisplay();
        return nullptr;
    }
    PlatformMessage size;
    if (sizeMessage(window, window->createdWidth, window->createdHeight, size))
        platformDispatchMessage(size);
    return window;
}

void platformShowWindow(WindowHandle window, int /*showMode*/) {
    window->style |= windowStyle::kVisible;
    XMapWindow(connection.display, window->id);
    XFlush(connection.display);
    // Wait (a few seconds at most) until the window is on screen. Without a
    // window manager no size event follows the mapping, so the client size is
    // taken from the server afterwards.
    const uint64_t deadline = nowMs() + 5000;
    XEvent event;
    while (!XCheckTypedWindowEvent(connection.display, window->id, MapNotify, &event)) {
        if (nowMs() > deadline) break;
        pollfd fd{ConnectionNumber(connection.display), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    window->mapped = true;
    window->paintPending = true;
    int width = 0, height = 0;
    querySize(window, width, height);
    PlatformMessage size;
    if (sizeMessage(window, width, height, size)) platformDispatchMessage(size);
}

void platformUpdateWindow(WindowHandle window) {
    if (!window->paintPending) return;
    // Cleared before the call, so an invalidation made late in the paint asks for another one.
    window->paintPending = false;
    send(window, message::kPaint);
}

bool platformGetMessage(PlatformMessage& out) {
    for (;;) {
        if (connection.quit) {
            // The loop ends here: let go of the display.
            out = {nullptr, message::kQuit, uint64_t(connection.quitCode), 0};
            closeDisplay();
            return false;
        }
        while (XPending(connection.display)) {
            XEvent event;
            XNextEvent(connection.display, &event);
            if (translate(event, out)) return true;
        }
        PlatformWindow* window = theWindow;
        if (window != nullptr && window->closeRequested) {
            window->closeRequested = false;
            out = {window, message::kClose, 0, 0};
            return true;
        }
        if (window != nullptr && connection.closePending) {
            // Closed from outside, as by its close button.
            connection.closePending = false;
            std::fprintf(stderr, "Orbshade: the window was destroyed by another program\n");
            out = {window, message::kClose, 0, 0};
            return true;
        }
        int timeout = -1;
        if (window != nullptr && window->paintPending) {
            window->paintPending = false;
            out = {window, message::kPaint, 0, 0};
            return true;
        }
        // A tick only when no paint is pending; one at most, never queued up.
        if (window != nullptr && window->timerRunning) {
            const uint64_t now = nowMs();
            if (now >= window->nextTick) {
                window->nextTick = now + window->timerPeriod;
                out = {window, message::kTimer, window->timerId, 0};
                return true;
            }
            timeout = int(window->nextTick - now);
        }
        XFlush(connection.display);
        pollfd fd{ConnectionNumber(connection.display), POLLIN, 0};
        poll(&fd, 1, timeout);
    }
}

void platformDispatchMessage(const PlatformMessage& message) {
    // The quit message has no window and is skipped.
    if (message.window != nullptr)
        send(message.window, message.message, message.wParam, message.lParam);
}

int64_t platformDefaultProc(WindowHandle window, uint32_t message, uint64_t, int64_t) {
    // The default answer to a close destroys the window, so the caller must not use the handle
    // afterwards.
    if (message == message::kClose) destroyWindow(window);
    return 0;
}

void platformPostQuit(int exitCode) {
    connection.quit = true;
    connection.quitCode = exitCode;
}

PlatformRect platformMonitorRect(WindowHandle window) {
    PlatformRect screen{0, 0, DisplayWidth(connection.display, connection.screen),
                        DisplayHeight(connection.display, connection.screen)};
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(connection.display, &eventBase, &errorBase)) return screen;
    const Window root = RootWindow(connection.display, connection.screen);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(connection.display, root);
    if (resources == nullptr) return screen;

    // The monitor that holds the window's center, or else the nearest one.
    int rootX = 0, rootY = 0, width = 0, height = 0;
    Window child = 0;
    XTranslateCoordinates(connection.display, window->id, root, 0, 0, &rootX, &rootY, &child);
    querySize(window, width, height);
    const long centerX = rootX + width / 2, centerY = rootY + height / 2;
    long best = -1;
    PlatformRect nearest = screen;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(connection.display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
            const PlatformRect r{crtc->x, crtc->y, int32_t(crtc->x + crtc->width),
                                 int32_t(crtc->y + crtc->height)};
            const long dx = centerX < r.left     ? r.left - centerX
                            : centerX >= r.right ? centerX - r.right + 1
                                                 : 0;
            const long dy = centerY < r.top       ? r.top - centerY
                            : centerY >= r.bottom ? centerY - r.bottom + 1
                                                  : 0;
            const long distance = dx * dx + dy * dy;
            if (best < 0 || distance < best) {
                best = distance;
                nearest = r;
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    return nearest;
}

void platformSetTimer(WindowHandle window, uint32_t id, uint32_t periodMs) {
    // There is one timer per window: another call replaces its id and period and restarts the
    // wait.
    window->timerRunning = true;
    window->timerId = id;
    window->timerPeriod = periodMs;
    window->nextTick = nowMs() + periodMs;
}

uint32_t platformSetWindowStyle(WindowHandle window, uint32_t style) {
    const uint32_t previous = window->style;
    window->style = style;
    // The child style stands for a window without a frame; any style without that bit gets its
    // frame back.
    setDecorations(window, (style & windowStyle::kChild) == 0);
    return previous;
}

void platformSetWindowPosTopmost(WindowHandle window, int32_t left, int32_t top, int32_t width,
                                 int32_t height) {
    setAbove(window);
    // Position hints, so that the window manager keeps the place asked for.
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize;
    hints.x = left;
    hints.y = top;
    hints.width = std::max(width, 1);
    hints.height = std::max(height, 1);
    XSetWMNormalHints(connection.display, window->id, &hints);
    XMoveResizeWindow(connection.display, window->id, left, top, unsigned(hints.width),
                      unsigned(hints.height));
    XFlush(connection.display);
}

void platformSetClientSize(WindowHandle window, int32_t width, int32_t height) {
    XSizeHints hints{};
    hints.flags = PSize;
    hints.width = std::max(width, 1);
    hints.height = std::max(height, 1);
    XSetWMNormalHints(connection.display, window->id, &hints);
    XResizeWindow(connection.display, window->id, unsigned(hints.width),
                  unsigned(hints.height));
    XFlush(connection.display);
    // Before the window is shown the size is the one it opens with; once shown,
    // the server's configure event brings the size message.
    window->createdWidth = hints.width;
    window->createdHeight = hints.height;
}

// The loop turns the flag into a close message after the queued X events, so this returns before
// the shell sees it.
void platformRequestClose(WindowHandle window) { window->closeRequested = true; }

bool platformShiftHeld() { return connection.shiftHeld; }

bool platformCloseOrResizePending(WindowHandle window, uint64_t closeKey) {
    const uint64_t now = nowMs();
    if (now < window->nextPendingCheck) return false;
    window->nextPendingCheck = now + kPendingCheckMs;
    if (window->closeRequested || connection.closePending) return true;
    // The key as virtualKey names it: a letter or digit key's first symbol.
    if (closeKey != window->closeKey) {
        window->closeKey = closeKey;
        window->pendingKeycode =
            closeKey < 0x80 && std::isalnum(int(closeKey))
                ? XKeysymToKeycode(connection.display, KeySym(std::tolower(int(closeKey))))
                : 0;
    }
    // Reads what the server has sent, without waiting, and looks at it all.
    PendingScan scan{window, false};
    XEvent event;
    XCheckIfEvent(connection.display, &event, notePending, reinterpret_cast<XPointer>(&scan));
    return scan.found || connection.closePending;
}

void platformInvalidate(WindowHandle window, const PlatformRect&) {
    // The area is not kept: the next paint covers the whole window.
    window->paintPending = true;
}

PaintHandle platformBeginPaint(WindowHandle window) {
    window->paintPending = false;
    window->target = paintTarget(window);
    return reinterpret_cast<PaintHandle>(window);
}

void platformEndPaint(WindowHandle window, PaintHandle) {
    if (window->target == window->back && window->back != 0)
        XCopyArea(connection.display, window->back, window->id, window->gc, 0, 0,
                  unsigned(window->backWidth), unsigned(window->backHeight), 0, 0);
    window->target = 0;
    XFlush(connection.display);
}

void platformPresent(PaintHandle paint, const uint32_t* pixels, int32_t width, int32_t height,
                     int32_t rowLength) {
    auto* window = reinterpret_cast<PlatformWindow*>(paint);
    if (width <= 0 || height <= 0) return;
    if (pixels == nullptr) {
        XSetForeground(connection.display, window->gc, kBlack);
        XFillRectangle(connection.display, window->target, window->gc, 0, 0, unsigned(width),
                       unsigned(height));
        return;
    }
    if (XImage* image = sharedImage(window, width, height)) {
        for (int y = 0; y < height; ++y)
            std::memcpy(image->data + size_t(y) * image->bytes_per_line,
                        pixels + size_t(y) * rowLength, size_t(width) * 4);
        XShmPutImage(connection.display, window->target, window->gc, image, 0, 0, 0, 0,
                     unsigned(width), unsigned(height), False);
        XSync(connection.display, False);  // the segment is reused by the next present
        return;
    }
    XImage* image = XCreateImage(connection.display, connection.visual, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)),
                                 unsigned(width), unsigned(height), 32, rowLength * 4);
    if (image == nullptr) return;
    image->byte_order = LSBFirst;  // the words as they lie in memory
    XPutImage(connection.display, window->target, window->gc, image, 0, 0, 0, 0, unsigned(width),
              unsigned(height));
    image->data = nullptr;  // the pixels are the shell's
    XDestroyImage(image);
}

void platformFillBlack(PaintHandle paint, const PlatformRect& area) {
    auto* window = reinterpret_cast<PlatformWindow*>(paint);
    if (area.right <= area.left || area.bottom <= area.top) return;
    XSetForeground(connection.display, window->gc, kBlack);
    XFillRectangle(connection.display, window->target, window->gc, area.left, area.top,
                   unsigned(area.right - area.left), unsigned(area.bottom - area.top));
}

void platformDrawText(PaintHandle paint, const char* text, int32_t length,
                      const PlatformRect& box) {
    auto* window = reinterpret_cast<PlatformWindow*>(paint);
    const FittedLine line =
        fitLine(text, length, std::min(box.right, kLargestX) - box.left, window->advance);
    if (line.length <= 0 && !line.cut) return;
    XRectangle clip{short(box.left), short(box.top),
                    (unsigned short)std::clamp(box.right - box.left, 0, 65535),
                    (unsigned short)std::clamp(box.bottom - box.top, 0, 65535)};
    XSetClipRectangles(connection.display, window->gc, 0, 0, &clip, 1, Unsorted);
    XSetForeground(connection.display, window->gc, kBlack);
    XSetBackground(connection.display, window->gc, kWhite);
    const int baseline = box.top + window->fontAscent;
    XDrawImageString(connection.display, window->target, window->gc, box.left, baseline, text,
                     line.length);
    if (line.cut)
        XDrawImageString(connection.display, window->target, window->gc, box.left + line.width,
                         baseline, kCutMark, int(std::strlen(kCutMark)));
    XSetClipMask(connection.display, window->gc, None);
}

int32_t platformLineHeight(PaintHandle paint) {
    const auto* window = reinterpret_cast<PlatformWindow*>(paint);
    // Gives 0 when the font could not be queried at creation.
    return window->fontAscent + window->fontDescent;
}

// Keeps the low 32 bits, so it wraps after about 49.7 days; an unsigned difference of two readings
// stays right across one wrap.
uint32_t platformTickCount() { return uint32_t(nowMs()); }
