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

namespace {

// Turns X events into the shell's window messages and its drawing calls into X requests, for a
// single window. Registration opens the display and fills the connection state on which window
// creation and the rest depend. The message loop translates queued events first, then reports a
// requested close, an outside destruction, a pending paint and a due timer, in that order, and
// otherwise sleeps on the connection. Paints and closes are kept as flags until the loop turns
// them into messages. Once the quit flag is set, the loop closes the display and ends.
constexpr int kDefaultWidth = 640;  // the size the window opens with
constexpr int kDefaultHeight = 480;
constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kWhite = 0xFFFFFF;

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

// The state of the one connection, shared by the functions below and by the error handlers, which
// Xlib gives no context pointer of their own.
struct X11 {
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
X11 x;

}  // namespace

// What a WindowHandle points to, and a PaintHandle too, through a cast. Made in
// platformCreateWindow and deleted in destroyWindow, after which both handles dangle.
struct PlatformWindow {
    Window id = 0;
    GC gc = nullptr;
    int fontAscent = 0;
    int fontDescent = 0;
    int createdWidth = kDefaultWidth;  // the size that the first size message reports
    int createdHeight = kDefaultHeight;
    bool closeRequested = false;
    uint32_t style = 0;
    // -1 matches no real size, so the first size message gets through.
    int reportedWidth = -1;  // the client size of the last size message
    int reportedHeight = -1;
    bool mapped = false;
    bool paintPending = false;
    bool timerRunning = false;
    uint32_t timerId = 0;
    uint32_t timerPeriod = 0;
    // On the clock of nowMs(), in milliseconds.
    uint64_t nextTick = 0;
    // The shared-memory image of the last present, kept while its size fits.
    XShmSegmentInfo segment{};
    // Its data points into the segment above, so the two are made and released together.
    XImage* image = nullptr;
};

namespace {

// The monotonic clock does not jump when the system time is set, which would stall or rush the
// timer. 12 s and 345678901 ns give 12345.
uint64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

// Returning keeps the program running, where Xlib's default handler would end it.
int recordError(Display*, XErrorEvent* error) {
    x.lastError = error->error_code;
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
        // One lost window can fail several requests. The id is new just for the first of them, so
        // a single close is raised.
        if (x.gone != error->resourceid) x.closePending = true;
        x.gone = error->resourceid;
        return 0;
    }
    return x.xlibErrorHandler(display, error);
}

// Catches the protocol errors of the calls made between its making and
// finished(), which waits for the server's answer; every other error keeps the
// handler that was there before (Xlib's own reports and ends the program).
class CheckedCalls {
public:
    CheckedCalls() : previous_(XSetErrorHandler(recordError)) { x.lastError = 0; }
    // Call finished() before this runs: errors arrive late, and one that comes after the old
    // handler is back goes to that handler.
    ~CheckedCalls() { XSetErrorHandler(previous_); }
    CheckedCalls(const CheckedCalls&) = delete;
    CheckedCalls& operator=(const CheckedCalls&) = delete;

    // The error code of the first failed call, or 0.
    int finished() {
        XSync(x.display, False);
        return x.lastError;
    }

private:
    int (*previous_)(Display*, XErrorEvent*);
};

// Does nothing the second time, since the pointer is cleared. The colormap goes first because
// freeing it needs the connection.
void closeDisplay() {
    if (x.display == nullptr) return;
    if (x.colormap) XFreeColormap(x.display, x.colormap);
    x.colormap = 0;
    XCloseDisplay(x.display);
    x.display = nullptr;
}

// Needs the open display, so it has to be called before closeDisplay().
std::string errorText(int code) {
    char text[256] = {};
    XGetErrorText(x.display, code, text, sizeof text);
    return text;
}

// Calls the shell's procedure directly and returns its answer; nothing is queued, so the message
// is handled before this returns.
int64_t send(PlatformWindow* window, uint32_t message, uint64_t wParam = 0,
             int64_t lParam = 0) {
    return x.procedure(window, message, wParam, lParam);
}

// The 32-bit image path copies 0x00RRGGBB words as they are.
bool findTrueColorVisual() {
    // The masks ask for red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the layout of
    // the shell's pixels.
    XVisualInfo wanted{};
    wanted.screen = x.screen;
    wanted.depth = 24;
    wanted.c_class = TrueColor;
    wanted.red_mask = 0xFF0000;
    wanted.green_mask = 0xFF00;
    wanted.blue_mask = 0xFF;
    const long mask = VisualScreenMask | VisualDepthMask | VisualClassMask |
                      VisualRedMaskMask | VisualGreenMaskMask | VisualBlueMaskMask;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(x.display, mask, &wanted, &count);
    if (found == nullptr) return false;
    x.visual = found[0].visual;
    // Several visuals may match. The screen's default one is preferred, and the first match stays
    // when the default is not among them.
    for (int i = 0; i < count; ++i)
        if (found[i].visual == DefaultVisual(x.display, x.screen)) x.visual = found[i].visual;
    XFree(found);

    // Depth 24 may be stored in 24 or 32 bits per pixel. Rows are copied at 4 bytes a pixel, so
    // only the second will do.
    bool thirtyTwoBits = false;
    int formats = 0;
    XPixmapFormatValues* list = XListPixmapFormats(x.display, &formats);
    for (int i = 0; i < formats; ++i)
        if (list[i].depth == 24 && list[i].bits_per_pixel == 32) thirtyTwoBits = true;
    if (list != nullptr) XFree(list);
    return thirtyTwoBits;
}

void probeSharedMemory() {
    // A shared image has the server's byte order and is filled by plain memory copies, so a server
    // that puts the high byte first is sent down the XPutImage path.
    x.sharedMemory = XShmQueryExtension(x.display) && ImageByteOrder(x.display) == LSBFirst;
}

void releaseImage(PlatformWindow* window) {
    if (window->image == nullptr) return;
    if (window->segment.shmaddr != nullptr) {
        XShmDetach(x.display, &window->segment);
        // Waits until the server has processed the detach before the memory is unmapped on this
        // side.
        XSync(x.display, False);
        shmdt(window->segment.shmaddr);
    }
    // The memory belonged to the segment and is already unmapped; with the pointer dropped,
    // destroying the image frees just its own record.
    window->image->data = nullptr;
    XDestroyImage(window->image);
    window->image = nullptr;
    // A null shmaddr is what tells the next release that there is no segment to detach.
    window->segment = XShmSegmentInfo{};
}

// A shared-memory image of exactly width x height, or null when shared memory
// cannot be used; a failed attach (BadAccess on a remote display) turns it off.
// The image refers to the window's segment record, which outlives it.
XImage* sharedImage(PlatformWindow* window, int width, int height) {
    if (!x.sharedMemory) return nullptr;
    // Most presents end here: a new segment is made only when the size changes.
    if (window->image && window->image->width == width && window->image->height == height)
        return window->image;
    releaseImage(window);
    XShmSegmentInfo& segment = window->segment;
    XImage* image = XShmCreateImage(x.display, x.visual, 24, ZPixmap, nullptr, &segment,
                                    unsigned(width), unsigned(height));
    if (image == nullptr) return nullptr;
    // Taken from the image and not from the width, since Xlib may pad its rows.
    const size_t bytes = size_t(image->bytes_per_line) * size_t(height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : nullptr;
    bool attached = false;
    // shmat reports failure as -1, while null means here that shmget had already failed.
    if (address != nullptr && address != reinterpret_cast<void*>(-1)) {
        segment.shmaddr = static_cast<char*>(address);
        segment.readOnly = False;
        CheckedCalls check;
        XShmAttach(x.display, &segment);
        attached = check.finished() == 0;
        if (!attached) shmdt(address);
    }
    // The segment stays usable until its last user detaches, so marking it now keeps it from
    // outliving the program after a crash. It comes after the attach because some systems refuse
    // new attachments to a segment marked for removal.
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);  // freed once detached
    if (!attached) {
        // The image was created without data, so destroying it touches no pixels. The cleared flag
        // sends later presents straight to XPutImage.
        XDestroyImage(image);
        segment = XShmSegmentInfo{};
        x.sharedMemory = false;
        return nullptr;
    }
    image->data = segment.shmaddr;
    window->image = image;
    return image;
}

void setDecorations(PlatformWindow* window, bool decorated) {
    // The flag says that just the decorations field counts: 1 asks for the full frame, 0 for none.
    // The other fields are ignored by the window manager.
    const MotifHints hints{kMotifDecorationsFlag, 0, decorated ? 1ul : 0ul, 0, 0};
    XChangeProperty(x.display, window->id, x.atoms.motifWmHints, x.atoms.motifWmHints, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&hints), 5);
}

void setAbove(PlatformWindow* window) {
    // An unmapped window can still write the property itself; the window manager reads it when the
    // window is mapped. Replacing drops other states in the list.
    if (!window->mapped) {
        XChangeProperty(x.display, window->id, x.atoms.netWmState, XA_ATOM, 32,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&x.atoms.netWmStateAbove), 1);
        return;
    }
    // A mapped window asks the window manager, which owns the property then.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->id;
    event.xclient.message_type = x.atoms.netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = long(x.atoms.netWmStateAbove);
    event.xclient.data.l[3] = 1;  // from an application
    // Goes to the root window with these two masks, because that is where a window manager listens
    // for such requests.
    XSendEvent(x.display, RootWindow(x.display, x.screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Asks the server, which costs a round trip. The zeroed record makes a failed query read as 0 x 0.
void querySize(PlatformWindow* window, int& width, int& height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x.display, window->id, &attributes);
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

// The second test still holds after theWindow is cleared, which covers errors from tearing down a
// window that had already vanished.
bool isOurs(Window id) {
    return (theWindow != nullptr && theWindow->id == id) || (x.gone != 0 && x.gone == id);
}

bool translate(XEvent& event, PlatformMessage& out) {
    PlatformWindow* window = theWindow;
    // Events can remain queued for a window that has since been destroyed; they are dropped here.
    // False means that no message came of the event, though flags may have changed.
    if (window == nullptr || event.xany.window != window->id) return false;
    switch (event.type) {
        case Expose:
            // Exposures arrive one per uncovered rectangle. The flag merges them into one paint,
            // made after the queue is empty.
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
            // Configure events were ignored while unmapped, so the size is asked for now.
            querySize(window, width, height);
            return sizeMessage(window, width, height, out);
        }
        case KeyPress:
            // The state is from just before the press, so pressing Shift by itself still reads as
            // not held.
            x.shiftHeld = (event.xkey.state & ShiftMask) != 0;
            out = {window, message::kKeyDown, virtualKey(event.xkey), 1};
            return true;
        case DestroyNotify:
            // The error handler may have noticed the loss first; then the close is already raised
            // and must not be raised twice.
            if (event.xdestroywindow.window == window->id && x.gone != window->id) {
                x.gone = window->id;
                x.closePending = true;
            }
            return false;
        case ClientMessage:
            // The window manager's close button comes as this message and destroys nothing by
            // itself; the shell decides what to do with the close.
            if (event.xclient.message_type == x.atoms.wmProtocols &&
                Atom(event.xclient.data.l[0]) == x.atoms.wmDeleteWindow) {
                out = {window, message::kClose, 0, 0};
                return true;
            }
            return false;
        default:
            return false;
    }
}

void destroyWindow(PlatformWindow* window) {
    // Sent while the window and its resources still exist, so the shell can use the handle one
    // last time. The handle is invalid once this function returns.
    send(window, message::kDestroy);
    releaseImage(window);
    XFreeGC(x.display, window->gc);
    XDestroyWindow(x.display, window->id);
    XFlush(x.display);
    if (theWindow == window) theWindow = nullptr;
    delete window;
}

void reportNoDisplay(const std::string& reason) {
    std::fprintf(stderr, "Orbshade: cannot open display: %s\n", reason.c_str());
}

}  // namespace

bool platformRegisterClass(const WindowClass& windowClass) {
    const char* name = std::getenv("DISPLAY");
    x.display = XOpenDisplay(nullptr);
    if (x.display == nullptr) {
        if (name == nullptr || *name == '\0')
            reportNoDisplay("DISPLAY is not set");
        else
            reportNoDisplay(std::string("no X server answers at \"") + name + "\"");
        return false;
    }
    x.screen = DefaultScreen(x.display);
    // From here on, errors about our own window no longer end the program.
    x.xlibErrorHandler = XSetErrorHandler(onProtocolError);
    if (!findTrueColorVisual()) {
        reportNoDisplay(std::string("\"") + DisplayString(x.display) +
                        "\" has no 24-bit TrueColor visual with masks ff0000/ff00/ff and 32 "
                        "bits per pixel");
        XCloseDisplay(x.display);
        x.display = nullptr;
        return false;
    }
    // Held keys then repeat as presses alone, each a key-down of its own.
    XkbSetDetectableAutoRepeat(x.display, True, nullptr);
    probeSharedMemory();
    // The visual may differ from the root window's, and a window then needs a colormap made for
    // its own visual.
    x.colormap =
        XCreateColormap(x.display, RootWindow(x.display, x.screen), x.visual, AllocNone);
    // False creates a name that the server does not know yet, so the lookup does not come back
    // empty just because no window manager runs.
    x.atoms.wmProtocols = XInternAtom(x.display, "WM_PROTOCOLS", False);
    x.atoms.wmDeleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    x.atoms.netWmName = XInternAtom(x.display, "_NET_WM_NAME", False);
    x.atoms.utf8String = XInternAtom(x.display, "UTF8_STRING", False);
    x.atoms.netWmState = XInternAtom(x.display, "_NET_WM_STATE", False);
    x.atoms.netWmStateAbove = XInternAtom(x.display, "_NET_WM_STATE_ABOVE", False);
    x.atoms.motifWmHints = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
    // Must be set before a window is created, since creation calls it through send().
    x.procedure = windowClass.procedure;
    return true;
}

WindowHandle platformCreateWindow(const char* className, const char* title, uint32_t style) {
    XSetWindowAttributes attributes{};
    attributes.colormap = x.colormap;
    attributes.background_pixel = kBlack;
    // Set explicitly because the default is copied from the parent, which fails with BadMatch when
    // the depths differ.
    attributes.border_pixel = 0;
    // Key releases are not selected; StructureNotifyMask brings the map, unmap, configure and
    // destroy events.
    attributes.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    CheckedCalls check;
    const Window id =
        XCreateWindow(x.display, RootWindow(x.display, x.screen), 0, 0, kDefaultWidth,
                      kDefaultHeight, 0, 24, InputOutput, x.visual,
                      CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    const GC gc = id != 0 ? XCreateGC(x.display, id, 0, nullptr) : nullptr;
    // Xlib picks the ids on this side, so they are nonzero even when the server refuses the
    // window. The checked error is what reveals a refusal.
    if (const int error = check.finished(); error != 0 || id == 0 || gc == nullptr) {
        std::fprintf(stderr, "Orbshade: cannot create the window: %s\n",
                     error != 0 ? errorText(error).c_str() : "the server refused it");
        if (gc != nullptr) XFreeGC(x.display, gc);
        if (id != 0) XDestroyWindow(x.display, id);
        closeDisplay();
        return nullptr;
    }

    XStoreName(x.display, id, title);
    // XStoreName sets the older title property; this one carries the title as UTF-8 for window
    // managers that read it.
    XChangeProperty(x.display, id, x.atoms.netWmName, x.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    XClassHint classHint{const_cast<char*>("orbshade"), const_cast<char*>(className)};
    XSetClassHint(x.display, id, &classHint);
    // Without this, a window manager would typically cut the connection on close and not ask
    // first.
    XSetWMProtocols(x.display, id, &x.atoms.wmDeleteWindow, 1);
    XSizeHints sizeHints{};
    sizeHints.flags = PSize;
    sizeHints.width = kDefaultWidth;
    sizeHints.height = kDefaultHeight;
    XSetWMNormalHints(x.display, id, &sizeHints);

    auto* window = new PlatformWindow;
    window->id = id;
    window->style = style;
    window->gc = gc;
    // The font is the server's default for a new graphics context. Freeing the information does
    // not close it, and if the query fails both measures stay 0.
    if (XFontStruct* font = XQueryFont(x.display, XGContextFromGC(window->gc))) {
        window->fontAscent = font->ascent;
        window->fontDescent = font->descent;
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
    // The create handler may have called platformSetClientSize: after 800 x 600 there, this first
    // message reports 800 x 600 and not 640 x 480.
    if (sizeMessage(window, window->createdWidth, window->createdHeight, size))
        platformDispatchMessage(size);
    return window;
}

void platformShowWindow(WindowHandle window, int /*showMode*/) {
    window->style |= windowStyle::kVisible;
    XMapWindow(x.display, window->id);
    XFlush(x.display);
    // Wait (a few seconds at most) until the window is on screen. Without a
    // window manager no size event follows the mapping, so the client size is
    // taken from the server afterwards.
    const uint64_t deadline = nowMs() + 5000;
    XEvent event;
    // Takes just the map event of this window out of the queue and leaves the others for the
    // message loop.
    while (!XCheckTypedWindowEvent(x.display, window->id, MapNotify, &event)) {
        if (nowMs() > deadline) break;
        pollfd fd{ConnectionNumber(x.display), POLLIN, 0};
        poll(&fd, 1, 10);
    }
    // Set by hand because the map event was consumed above and will not reach translate().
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
        // Checked first: once quit is posted, events still queued are not delivered.
        if (x.quit) {
            // The loop ends here: let go of the display.
            out = {nullptr, message::kQuit, uint64_t(x.quitCode), 0};
            closeDisplay();
            return false;
        }
        // Input and window events go ahead of paints and ticks. An event without a message just
        // moves on to the next.
        while (XPending(x.display)) {
            XEvent event;
            XNextEvent(x.display, &event);
            if (translate(event, out)) return true;
        }
        PlatformWindow* window = theWindow;
        if (window != nullptr && window->closeRequested) {
            window->closeRequested = false;
            out = {window, message::kClose, 0, 0};
            return true;
        }
        if (window != nullptr && x.closePending) {
            // Closed from outside, as by its close button.
            x.closePending = false;
            std::fprintf(stderr, "Orbshade: the window was destroyed by another program\n");
            out = {window, message::kClose, 0, 0};
            return true;
        }
        int timeout = -1;
        if (window != nullptr && window->paintPending) {
            // Cleared here as well as in platformBeginPaint; a paint that the shell ignores would
            // otherwise come back on each pass and starve the timer.
            window->paintPending = false;
            out = {window, message::kPaint, 0, 0};
            return true;
        }
        // A tick only when no paint is pending; one at most, never queued up.
        if (window != nullptr && window->timerRunning) {
            const uint64_t now = nowMs();
            if (now >= window->nextTick) {
                // Counted from now, not from the missed time. With a period of 16, a tick due at
                // 1000 but served at 1050 is followed by one at 1066; those between are dropped.
                window->nextTick = now + window->timerPeriod;
                out = {window, message::kTimer, window->timerId, 0};
                return true;
            }
            // The tick lies ahead here, so the wait is positive. Without a timer it stays -1 and
            // poll waits until the server sends something.
            timeout = int(window->nextTick - now);
        }
        // Buffered requests go out before the sleep, since poll watches the socket and knows
        // nothing of Xlib's buffer.
        XFlush(x.display);
        pollfd fd{ConnectionNumber(x.display), POLLIN, 0};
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
    // Just a flag: the loop ends at the next platformGetMessage call, which also closes the
    // display.
    x.quit = true;
    x.quitCode = exitCode;
}

PlatformRect platformMonitorRect(WindowHandle window) {
    // The whole X screen, which may span several monitors, is the answer when XRandR is absent or
    // lists no active one.
    PlatformRect screen{0, 0, DisplayWidth(x.display, x.screen),
                        DisplayHeight(x.display, x.screen)};
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(x.display, &eventBase, &errorBase)) return screen;
    const Window root = RootWindow(x.display, x.screen);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x.display, root);
    if (resources == nullptr) return screen;

    // The monitor that holds the window's center, or else the nearest one.
    int rootX = 0, rootY = 0, width = 0, height = 0;
    Window child = 0;
    // Asked in root coordinates, because a window manager may put the window inside a frame and
    // its own position is then relative to that frame.
    XTranslateCoordinates(x.display, window->id, root, 0, 0, &rootX, &rootY, &child);
    querySize(window, width, height);
    const long centerX = rootX + width / 2, centerY = rootY + height / 2;
    long best = -1;
    PlatformRect nearest = screen;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(x.display, resources, resources->crtcs[i]);
        if (crtc == nullptr) continue;
        // A controller that drives no monitor has no mode and is passed over.
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
            const PlatformRect r{crtc->x, crtc->y, int32_t(crtc->x + crtc->width),
                                 int32_t(crtc->y + crtc->height)};
            // The right edge is exclusive. With monitors at 0 to 1920 and 1920 to 3840, a center
            // at 1920 is 1 away from the first and 0 from the second, so the second wins.
            const long dx = centerX < r.left     ? r.left - centerX
                            : centerX >= r.right ? centerX - r.right + 1
                                                 : 0;
            const long dy = centerY < r.top       ? r.top - centerY
                            : centerY >= r.bottom ? centerY - r.bottom + 1
                                                  : 0;
            const long distance = dx * dx + dy * dy;
            // Squared distances order the same as real ones. A tie, as between mirrored monitors,
            // keeps the first.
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
    // X refuses a width or height of 0 with BadValue, so both are raised to at least 1.
    hints.width = std::max(width, 1);
    hints.height = std::max(height, 1);
    XSetWMNormalHints(x.display, window->id, &hints);
    XMoveResizeWindow(x.display, window->id, left, top, unsigned(hints.width),
                      unsigned(hints.height));
    XFlush(x.display);
}

void platformSetClientSize(WindowHandle window, int32_t width, int32_t height) {
    XSizeHints hints{};
    hints.flags = PSize;
    hints.width = std::max(width, 1);
    hints.height = std::max(height, 1);
    XSetWMNormalHints(x.display, window->id, &hints);
    XResizeWindow(x.display, window->id, unsigned(hints.width), unsigned(hints.height));
    XFlush(x.display);
    // Before the window is shown the size is the one it opens with; once shown,
    // the server's configure event brings the size message.
    window->createdWidth = hints.width;
    window->createdHeight = hints.height;
}

// The loop turns the flag into a close message after the queued X events, so this returns before
// the shell sees it.
void platformRequestClose(WindowHandle window) { window->closeRequested = true; }

bool platformShiftHeld() { return x.shiftHeld; }

void platformInvalidate(WindowHandle window, const PlatformRect&) {
    // The area is not kept: the next paint covers the whole window.
    window->paintPending = true;
}

PaintHandle platformBeginPaint(WindowHandle window) {
    window->paintPending = false;
    return reinterpret_cast<PaintHandle>(window);
}

// Sends the drawing still held in Xlib's buffer.
void platformEndPaint(WindowHandle, PaintHandle) { XFlush(x.display); }

void platformPresent(PaintHandle paint, const uint32_t* pixels, int32_t width,
                     int32_t height) {
    auto* window = reinterpret_cast<PlatformWindow*>(paint);
    if (width <= 0 || height <= 0) return;
    if (pixels == nullptr) {
        XSetForeground(x.display, window->gc, kBlack);
        XFillRectangle(x.display, window->id, window->gc, 0, 0, unsigned(width),
                       unsigned(height));
        return;
    }
    if (XImage* image = sharedImage(window, width, height)) {
        // Copied row by row because the image's rows may be longer than width * 4 bytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(image->data + size_t(y) * image->bytes_per_line,
                        pixels + size_t(y) * width, size_t(width) * 4);
        // False asks for no completion event; the sync below does the waiting.
        XShmPutImage(x.display, window->id, window->gc, image, 0, 0, 0, 0, unsigned(width),
                     unsigned(height), False);
        XSync(x.display, False);  // the segment is reused by the next present
        return;
    }
    // The image borrows the caller's pixels without copying them. The const is cast away for
    // Xlib's signature; XPutImage just reads them.
    XImage* image = XCreateImage(x.display, x.visual, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)),
                                 unsigned(width), unsigned(height), 32, width * 4);
    if (image == nullptr) return;
    image->byte_order = LSBFirst;  // the words as they lie in memory
    XPutImage(x.display, window->id, window->gc, image, 0, 0, 0, 0, unsigned(width),
              unsigned(height));
    image->data = nullptr;  // the pixels are the shell's
    XDestroyImage(image);
}

void platformFillBlack(PaintHandle paint, const PlatformRect& area) {
    auto* window = reinterpret_cast<PlatformWindow*>(paint);
    // An inverted area would wrap when made unsigned: left 10 and right 5 would give a width of
    // 4294967291.
    if (area.right <= area.left || area.bottom <= area.top) return;
    XSetForeground(x.display, window->gc, kBlack);
    XFillRectangle(x.display, window->id, window->gc, area.left, area.top,
                   unsigned(area.right - area.left), unsigned(area.bottom - area.top));
}

void platformDrawText(PaintHandle paint, const char* text, int32_t length,
                      const PlatformRect& box) {
    auto* window = reinterpret_cast<PlatformWindow*>(paint);
    if (length <= 0) return;
    // X rectangles hold 16-bit values. A negative width becomes 0, which hides the text, and 70000
    // becomes 65535.
    XRectangle clip{short(box.left), short(box.top),
                    (unsigned short)std::clamp(box.right - box.left, 0, 65535),
                    (unsigned short)std::clamp(box.bottom - box.top, 0, 65535)};
    XSetClipRectangles(x.display, window->gc, 0, 0, &clip, 1, Unsorted);
    XSetForeground(x.display, window->gc, kBlack);
    XSetBackground(x.display, window->gc, kWhite);
    // X places text by its baseline, so the ascent is added: a box top of 20 and an ascent of 11
    // draw at 31. This call also fills the background behind the letters.
    XDrawImageString(x.display, window->id, window->gc, box.left, box.top + window->fontAscent,
                     text, length);
    // The same graphics context serves the frame and the black fills, which would otherwise stay
    // cut to this box.
    XSetClipMask(x.display, window->gc, None);
}

int32_t platformLineHeight(PaintHandle paint) {
    const auto* window = reinterpret_cast<PlatformWindow*>(paint);
    // Gives 0 when the font could not be queried at creation.
    return window->fontAscent + window->fontDescent;
}

// Keeps the low 32 bits, so it wraps after about 49.7 days; an unsigned difference of two readings
// stays right across one wrap.
uint32_t platformTickCount() { return uint32_t(nowMs()); }
