// window_probe: looks at a window on an X display for the end-to-end tests.
//
//   window_probe find NAME [TIMEOUT_MS]      the id of the client window named NAME
//   window_probe info WINDOW                 x y width height above decorated, one line
//   window_probe grab WINDOW|root FILE       the window's pixels on screen as PPM, or PNG
//                                            for .png
//   window_probe close WINDOW                asks the window to close (WM_DELETE_WINDOW)
//   window_probe compare SHOT RENDER BOXW BOXH
//       SHOT and the top-left part of RENDER (binary PPM) of SHOT's size agree
//       outside the top-left BOXW x BOXH box, and the box holds black and white;
//       with "smoothed" after them, the box may hold other shades (smoothed text)
//   window_probe crop IMAGE X Y WIDTH HEIGHT OUT
//       the WIDTH x HEIGHT region of IMAGE (binary PPM) from (X, Y), as PPM
//   window_probe reduce IMAGE RBITS GBITS BBITS OUT
//       IMAGE (binary PPM) as a grab reads it from a display of that many bits a
//       channel that takes the top bits of each, as PPM
//
// A grab reads each channel by the visual's masks and spreads its bits over the
// byte (a 16-bit display's 5, 6 and 5 bits too), so that black and white stay
// 00 and ff.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "image/image_writer.h"

namespace {

// The connection the X commands share. main() opens it after `crop` and `compare` have had their
// turn, so those two must not use it.
Display* display = nullptr;

// Replaces Xlib's default handler, which ends the process on a protocol error. A window may vanish
// between being listed and being asked for its name; the call then just reports failure, and the
// search goes on.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool hasName(Window window, const char* name) {
    char* found = nullptr;
    const bool match =
        XFetchName(display, window, &found) && found && std::strcmp(found, name) == 0;
    // Xlib allocates the name, so it is released whether or not it matched.
    if (found) XFree(found);
    return match;
}

// Searches depth first, a window before its children, and returns the first match. It has to
// descend because many window managers put the client window inside a frame of their own. The
// result 0, which is no valid window, stands both for "not found" and for a window whose children
// could not be listed.
Window findNamed(Window under, const char* name) {
    if (hasName(under, name)) return under;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findNamed(children[i], name);
    if (children) XFree(children);
    return found;
}

// Reads at most 64 items of a 32-bit property. A property that is absent, of another type than
// `type` or of another format gives an empty vector, so callers check the size before they index.
std::vector<unsigned long> property(Window window, const char* name, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False,
                           type, &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib hands out format 32 data as an array of C longs, even where a long has 64 bits;
        // reading it as uint32_t would give wrong items there.
        const auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
}

// The window's attributes and the screen position of its top-left corner.
bool geometry(Window window, XWindowAttributes& attributes, int& rootX, int& rootY) {
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    Window child = 0;
    // The x and y among the attributes are relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to the root window instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY,
                          &child);
    return true;
}

int info(Window window) {
    XWindowAttributes attributes{};
    int rootX = 0, rootY = 0;
    if (!geometry(window, attributes, rootX, rootY)) return 1;
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    bool isAbove = false;
    for (unsigned long atom : property(window, "_NET_WM_STATE", XA_ATOM))
        isAbove = isAbove || atom == above;
    const auto motif = property(window, "_MOTIF_WM_HINTS", AnyPropertyType);
    // Item 0 holds flags, and its bit 2 says that item 2, the decorations, is meaningful. {2, 0,
    // 0, 0, 0} thus means undecorated, while a missing property or a clear bit counts as
    // decorated.
    const bool decorated = motif.size() < 3 || !(motif[0] & 2) || motif[2] != 0;
    const auto extents = property(window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // The sum of the four borders: {2, 2, 30, 2} prints frame=36. It is 0 when the window manager
    // sets no extents.
    const unsigned long frame =
        extents.size() == 4 ? extents[0] + extents[1] + extents[2] + extents[3] : 0;
    std::printf("x=%d y=%d width=%d height=%d above=%d decorated=%d frame=%lu mapped=%d\n",
                rootX, rootY, attributes.width, attributes.height, isAbove, decorated, frame,
                attributes.map_state == IsViewable);
    return 0;
}

// A level of `bits` bits spread over a byte: its bits repeated from the top.
uint32_t spread(uint32_t level, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return level >> (bits - 8);
    uint32_t byte = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        byte |= shift >= 0 ? level << shift : level >> -shift;
    return byte & 0xFF;
}

// A pixel of a visual with these channel masks, as 0xRRGGBB.
uint32_t rgbOf(unsigned long pixel, const unsigned long (&masks)[3]) {
    uint32_t rgb = 0;
    for (const unsigned long mask : masks) {
        int shift = 0, bits = 0;
        while (mask != 0 && ((mask >> shift) & 1) == 0) ++shift;
        while (shift + bits < 64 && ((mask >> (shift + bits)) & 1) != 0) ++bits;
        rgb = rgb << 8 | spread(uint32_t((pixel & mask) >> shift), bits);
    }
    return rgb;
}

// Only the part of a window that lies on the screen can be read back.
int grab(Window window, const char* path) {
    XWindowAttributes attributes{};
    int rootX = 0, rootY = 0;
    if (!geometry(window, attributes, rootX, rootY)) return 1;
    attributes.width =
        std::min(attributes.width, DisplayWidth(display, 0) - std::max(rootX, 0));
    attributes.height =
        std::min(attributes.height, DisplayHeight(display, 0) - std::max(rootY, 0));
    if (attributes.width <= 0 || attributes.height <= 0) return 1;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    const unsigned long masks[3] = {attributes.visual->red_mask, attributes.visual->green_mask,
                                    attributes.visual->blue_mask};
    std::vector<uint32_t> pixels(size_t(attributes.width) * attributes.height);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels[size_t(y) * attributes.width + x] = rgbOf(XGetPixel(image, x, y), masks);
    XDestroyImage(image);
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return 1;
    const bool ok = isPngName(path)
                        ? writePng(file, pixels.data(), attributes.width, attributes.height)
                        : writePpm(file, pixels.data(), attributes.width, attributes.height);
    return std::fclose(file) == 0 && ok ? 0 : 1;
}

// Grabs the box (x, y, width, height) of the window `count` times as fast as
// the server answers and prints how many of the grabs held no white pixel: the
// overlay draws its text on white, so a grab without white caught a paint
// between the frame and its text.
int textGaps(Window window, int count, int x, int y, int width, int height) {
    int gaps = 0;
    for (int i = 0; i < count; ++i) {
        XImage* image =
            XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr) return 1;
        bool white = false;
        for (int row = 0; row < height && !white; ++row)
            for (int column = 0; column < width && !white; ++column)
                white = (XGetPixel(image, column, row) & 0xFFFFFF) == 0xFFFFFF;
        XDestroyImage(image);
        if (!white) ++gaps;
    }
    std::printf("%d\n", gaps);
    return 0;
}

// Sends the message a window manager sends when the user closes a window. The program decides what
// to do with it, so 0 means that the request went out, not that the window is gone.
int close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Requests wait in a buffer; without this the process could end before the event leaves it.
    XSync(display, False);
    return 0;
}

// Rows follow each other from the top without padding, three bytes a pixel.
struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
};

bool readPpm(const char* path, Ppm& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> image.width >> image.height >> maxval) || magic != "P6" ||
        maxval != 255)
        return false;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixel bytes that happen to look like whitespace.
    in.get();
    image.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An exact match, so both a truncated file and one with bytes after the pixels are refused.
    return image.rgb.size() == size_t(image.width) * image.height * 3;
}

// The shot equals the render outside the text box (inside it, the pixels are
// the image, black or white). With `blackAllowed`, a black pixel passes too: a
// paint that shows part of a frame and black for the rest.
int compare(const char* shotPath, const char* renderPath, int boxWidth, int boxHeight,
            bool smoothedText, bool blackAllowed) {
    Ppm shot, render;
    if (!readPpm(shotPath, shot) || !readPpm(renderPath, render)) {
        std::printf("cannot read the images\n");
        return 1;
    }
    // A smaller shot is fine: it is held against the top-left part of the render.
    if (shot.width > render.width || shot.height > render.height) {
        std::printf("the window shows %dx%d, more than the %dx%d rendered\n", shot.width,
                    shot.height, render.width, render.height);
        return 1;
    }
    bool black = false, white = false;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // Each image has its own row length. For pixel (10, 2), a shot 400 wide is read at
            // byte 2430 and a render 640 wide at byte 3870.
            const std::string a = shot.rgb.substr((size_t(y) * shot.width + x) * 3, 3);
            const std::string b = render.rgb.substr((size_t(y) * render.width + x) * 3, 3);
            if (x < boxWidth && y < boxHeight) {
                // Noted for smoothed text as well, which must still contain some pure black and
                // some pure white.
                black = black || a == std::string(3, '\0');
                white = white || a == std::string(3, '\xff');
                if (!smoothedText && a != b && a != std::string(3, '\0') &&
                    a != std::string(3, '\xff')) {
                    std::printf(
                        "pixel (%d, %d) in the text box is neither the image, black nor "
                        "white\n",
                        x, y);
                    return 1;
                }
            } else if (a != b && !(blackAllowed && a == std::string(3, '\0'))) {
                std::printf(
                    "first difference at pixel (%d, %d): %02x%02x%02x, expected "
                    "%02x%02x%02x\n",
                    x, y, (unsigned char)a[0], (unsigned char)a[1], (unsigned char)a[2],
                    (unsigned char)b[0], (unsigned char)b[1], (unsigned char)b[2]);
                return 1;
            }
        }
    }
    // Text drawn on its background shows both colours, so a box without one of them means the text
    // is missing. A paint that may be partly black is not held to this.
    if (!blackAllowed && (!black || !white)) {
        std::printf("the text box lacks %s\n", black ? "white" : "black");
        return 1;
    }
    return 0;
}

int crop(const char* imagePath, int left, int top, int width, int height,
         const char* outPath) {
    Ppm image;
    // readPpm() runs first, so the image's size is known by the time the region is tested against
    // it.
    if (!readPpm(imagePath, image) || left < 0 || top < 0 || width <= 0 || height <= 0 ||
        left + width > image.width || top + height > image.height) {
        std::printf("cannot cut %dx%d from (%d, %d) out of %s\n", width, height, left, top,
                    imagePath);
        return 1;
    }
    std::vector<uint32_t> pixels;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            // Plain char may be signed; a byte of 0xFF would then become -1 and spill into the
            // other channels.
            const auto* rgb = reinterpret_cast<const unsigned char*>(
                &image.rgb[(size_t(y) * image.width + x) * 3]);
            pixels.push_back(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
        }
    }
    std::FILE* file = std::fopen(outPath, "wb");
    if (!file) return 1;
    const bool ok = writePpm(file, pixels.data(), width, height);
    return std::fclose(file) == 0 && ok ? 0 : 1;
}

int reduce(const char* imagePath, const int (&bits)[3], const char* outPath) {
    Ppm image;
    if (!readPpm(imagePath, image)) {
        std::printf("cannot read %s\n", imagePath);
        return 1;
    }
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        uint32_t rgb = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t byte = static_cast<unsigned char>(image.rgb[i + c]);
            rgb = rgb << 8 | spread(byte >> (8 - bits[c]), bits[c]);
        }
        pixels.push_back(rgb);
    }
    std::FILE* file = std::fopen(outPath, "wb");
    if (!file) return 1;
    const bool ok = writePpm(file, pixels.data(), image.width, image.height);
    return std::fclose(file) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "crop" && argc == 8)
        return crop(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                    std::atoi(argv[6]), argv[7]);
    if (command == "reduce" && argc == 7) {
        const int bits[3] = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
        for (const int b : bits)
            if (b < 1 || b > 8) return 2;
        return reduce(argv[2], bits, argv[6]);
    }
    if (command == "compare" && (argc == 6 || argc == 7))
        return compare(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                       argc == 7 && std::strcmp(argv[6], "smoothed") == 0,
                       argc == 7 && std::strcmp(argv[6], "black-allowed") == 0);
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_probe: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    if (command == "find" && argc >= 3) {
        const int timeoutMs = argc > 3 ? std::atoi(argv[3]) : 5000;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (Window found = findNamed(DefaultRootWindow(display), argv[2])) {
                std::printf("%lu\n", found);
                return 0;
            }
            if (std::chrono::steady_clock::now() > deadline) return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: window_probe find|info|grab|close|text-gaps|compare|crop|reduce ...\n");
        return 2;
    }
    const Window window = std::strcmp(argv[2], "root") == 0
                              ? DefaultRootWindow(display)
                              : Window(std::strtoul(argv[2], nullptr, 0));
    if (command == "info") return info(window);
    if (command == "grab" && argc == 4) return grab(window, argv[3]);
    if (command == "close") return close(window);
    if (command == "text-gaps" && argc == 8)
        return textGaps(window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                        std::atoi(argv[6]), std::atoi(argv[7]));
    std::fprintf(stderr, "usage: window_probe find|info|grab|close|text-gaps|compare ...\n");
    return 2;
}
