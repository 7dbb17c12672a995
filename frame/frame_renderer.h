#pragma once

#include "render/packet/prepared_scene.h"
#include "render/scene.h"
#include "render/tone_map.h"

constexpr int kRenderThreads = 64;

// How the samples are traced. `Literal` calls traceRay once per sample; the
// packet levels trace 4 (SSE2) or 8 (AVX2) neighbouring pixels at once and give
// the same bytes.
enum class SimdLevel { Literal, Sse2, Avx2 };

// The best level that this build and this CPU have, found once.
SimdLevel bestSimdLevel();
const char* simdLevelName(SimdLevel level);

// Renders scene.width x scene.height pixels, each sampled 2 x 2 times, into
// `pixels` (0x00RRGGBB, row-major, row 0 at the top, rows of scene.width pixels),
// which holds at least that many. One parallel region of `threads` threads (a
// count below 1 means one) splits the rows statically. Writes nothing beyond
// them, and nothing at all when either side is 0 or less. The image depends on
// neither the thread count nor the level.
//
// `prepared` is rebuilt from the scene first, reusing its storage; this form
// keeps one per calling thread.
//
// With an origin, pixel (x, y) of the frame is pixel (originX + x, originY + y)
// of the world's pixel grid: a frame panned by whole pixels is exactly that
// region of a larger frame (origin plus size must fit in an int).
//
// What `pixels` hold when the frame begins. kHoldLastFrame: the frame last
// rendered into them with this `prepared`, which nothing has written since (a
// window's buffer, or a tool's image between frames of an animation). Then,
// where only spheres have moved since that frame, in a scene without a sphere
// index, every packet of pixels that no ray of either frame sends to a sphere
// keeps its bytes (render/packet/still_packets.h): those bytes are the ones
// the frame gives, so the image is the same as with kFresh.
enum class FramePixels { kFresh, kHoldLastFrame };

// Asked while a frame renders whether to drop the rest of it (a window that is
// closing or resizing): by the calling thread alone, before each piece of a row
// that it renders (kFramePiece pixels or the rest of the row), since a window
// system's queue may be that thread's only. The frame's rows are then dealt out
// a piece at a time, in turn, so that the calling thread has pieces until the
// last ones and a drop stops every thread within a piece; the image is the same.
struct FrameCancel {
    bool (*requested)(void* context) = nullptr;  // never asked when null
    void* context = nullptr;
};
constexpr int kFramePiece = 256;  // whole packets of every level

void renderFrame(const Scene& scene, Pixel* pixels, int threads = kRenderThreads);
void renderFrame(const Scene& scene, Pixel* pixels, PreparedScene& prepared, SimdLevel level,
                 int threads = kRenderThreads, int originX = 0, int originY = 0,
                 FramePixels held = FramePixels::kFresh);
// The same at width x height, whatever size the scene holds: for a caller whose
// render size is its own (the window's client size). False when `cancel` dropped
// the frame: its pixels are then partly written, unspecified, and the next frame
// renders every one of them anew, whatever its `held` says.
bool renderFrame(const Scene& scene, int width, int height, Pixel* pixels,
                 PreparedScene& prepared, SimdLevel level, int threads = kRenderThreads,
                 int originX = 0, int originY = 0, FramePixels held = FramePixels::kFresh,
                 FrameCancel cancel = FrameCancel{});
