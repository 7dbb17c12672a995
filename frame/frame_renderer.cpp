/*
 * Renders a scene into a caller's pixel buffer by choosing a tracing kernel and splitting the rows
 * over OpenMP threads. The shorter renderFrame forms end in the long one, which lowers the level
 * where the CPU or the scene's size demands it, prepares the scene for packets, and renders whole
 * rows or, with a cancel, pieces of rows. State in `prepared.still` links successive frames: it is
 * invalidated before rendering and made valid again only after a watched frame completes, so a
 * dropped frame can't be reused.
 */
#include "frame/frame_renderer.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "math/cpu_features.h"
#include "render/literal_row.h"
#include "render/packet/packet_rows.h"

namespace {

// The packet kernels step sample coordinates by 0.5 exactly and number objects
// in float lanes; beyond these sizes the literal loop renders.
constexpr int kLargestPacketSide = 1 << 22;
// A float holds every integer up to 2^24 exactly, so object numbers below it stay distinct in a
// lane.
constexpr size_t kMostPacketObjects = size_t(1) << 24;

// The largest magnitude of a pixel coordinate along an axis, from the origin to
// the far edge.
long long reach(int origin, int side) {
    // The sum is taken in long long so that it can't overflow an int. Origin -20 with side 50
    // gives max(20, 30) = 30.
    return std::max(std::llabs(origin), std::llabs(static_cast<long long>(origin) + side));
}

SimdLevel detectSimdLevel() {
#if defined(ORBSHADE_X86_SIMD)
    return cpuHasAvx2() ? SimdLevel::Avx2 : SimdLevel::Sse2;
#else
    return SimdLevel::Literal;
#endif
}

}  // namespace

SimdLevel bestSimdLevel() {
    // A static local is initialized once even when several threads arrive together.
    static const SimdLevel level = detectSimdLevel();
    return level;
}

const char* simdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Avx2:
            return "avx2";
        case SimdLevel::Sse2:
            return "sse2";
        case SimdLevel::Literal:
            break;
    }
    return "literal";
}

void renderFrame(const Scene& scene, Pixel* pixels, int threads) {
    thread_local PreparedScene prepared;
    renderFrame(scene, pixels, prepared, bestSimdLevel(), threads);
}

void renderFrame(const Scene& scene, Pixel* pixels, PreparedScene& prepared, SimdLevel level,
                 int threads, int originX, int originY, FramePixels held) {
    renderFrame(scene, scene.width, scene.height, pixels, prepared, level, threads, originX,
                originY, held);
}

bool renderFrame(const Scene& scene, int width, int height, Pixel* pixels,
                 PreparedScene& prepared, SimdLevel level, int threads, int originX,
                 int originY, FramePixels held, FrameCancel cancel) {
    if (width <= 0 || height <= 0) return true;
    if (threads < 1) threads = 1;
    // The enumerators run from Literal up to Avx2, so the comparison clamps a level that this
    // machine lacks.
    if (level > bestSimdLevel()) level = bestSimdLevel();
    if (reach(originX, width) > kLargestPacketSide ||
        reach(originY, height) > kLargestPacketSide ||
        scene.spheres.size() + scene.planes.size() >= kMostPacketObjects)
        level = SimdLevel::Literal;
    if (level != SimdLevel::Literal) prepareScene(scene, prepared);
    const SceneView& view = prepared.view;

    // Packets that no sphere reaches, watched in scenes without an index, and
    // kept where the last frame's pixels are still here and only spheres moved.
    StillPackets& still = prepared.still;
    // The level is tested before nodeCount because a literal frame skips prepareScene, leaving the
    // view as an earlier call left it.
    const bool watch = held == FramePixels::kHoldLastFrame && level != SimdLevel::Literal &&
                       view.nodeCount == 0 && !scene.spheres.empty();
    const int lanes = level == SimdLevel::Avx2 ? 8 : 4;
    // The lane count must match too: flags and shadows are stored per packet, and 4 and 8 lanes
    // cut a row differently.
    const bool keep = watch && still.pixels == pixels && still.width == width &&
                      still.height == height && still.originX == originX &&
                      still.originY == originY && still.lanes == lanes &&
                      onlySpheresMoved(still.scene, scene);
    still.pixels = nullptr;
    if (watch && !keep) {
        // Rounded up: 549 pixels in 8 lanes make 69 packets, the last covering 5 pixels.
        still.packetsPerRow = (width + lanes - 1) / lanes;
        const size_t packets = static_cast<size_t>(still.packetsPerRow) * height;
        // What frames far larger than this one took (a window sized up and
        // back) is given back.
        if (still.flags.capacity() / 4 > packets) {
            // Swapping with an empty vector frees the storage, where assign would keep the
            // capacity. Going from 1024 x 512 to 80 x 60 in 8 lanes, 65536 / 4 exceeds 600
            // packets, so it is freed.
            std::vector<uint8_t>().swap(still.flags);
            std::vector<BlockedShadows>().swap(still.shadows);
            std::vector<float>().swap(still.margins);
            std::vector<uint32_t>().swap(still.marginFrames);
        }
        still.flags.assign(packets, 0);
        still.shadows.resize(2 * packets);
    }
    const StillMargins margins =
        watch ? prepareStillMargins(still, scene, keep,
                                    static_cast<size_t>(still.packetsPerRow) * height)
              : StillMargins{};
    // Taken only after the vectors are resized, since a reallocation would leave these pointers
    // dangling.
    uint8_t* const flags = still.flags.data();
    BlockedShadows* const shadows = still.shadows.data();
    const int perRow = still.packetsPerRow;

    // The pixels of row y from column x0, `count` of them: the frame's region
    // from (originX + x0, originY + y), which is the same bytes.
    const auto renderPiece = [&](int y, int x0, int count) {
        Pixel* const piece = pixels + static_cast<std::ptrdiff_t>(y) * width + x0;
        const int worldRow = originY + y;
        const int firstColumn = originX + x0;
        // The division is exact, as pieces start at multiples of 256. With 69 packets per row and
        // 8 lanes, row 2 from column 256 starts at packet 2 * 69 + 32 = 170, its shadows at entry
        // 340.
        const std::ptrdiff_t firstPacket =
            static_cast<std::ptrdiff_t>(y) * perRow + x0 / lanes;
        uint8_t* const pieceFlags = watch ? flags + firstPacket : nullptr;
        BlockedShadows* const pieceShadows = watch ? shadows + 2 * firstPacket : nullptr;
        StillMargins pieceMargins = margins;
        // Margins hold one value per sphere for each packet, frames one per packet, hence the
        // different strides.
        if (margins.margins != nullptr) {
            pieceMargins.margins += firstPacket * margins.spheres;
            pieceMargins.frames += firstPacket;
        }
        switch (level) {
#if defined(ORBSHADE_X86_SIMD)
            case SimdLevel::Avx2:
                if (watch)
                    avx2::renderRowKeepingStill(view, piece, worldRow, count, firstColumn,
                                                pieceFlags, pieceShadows, keep, pieceMargins);
                else
                    avx2::renderRow(view, piece, worldRow, count, firstColumn);
                break;
            case SimdLevel::Sse2:
                if (watch)
                    sse2::renderRowKeepingStill(view, piece, worldRow, count, firstColumn,
                                                pieceFlags, pieceShadows, keep, pieceMargins);
                else
                    sse2::renderRow(view, piece, worldRow, count, firstColumn);
                break;
#endif
            default:
                renderRowLiteral(scene, piece, worldRow, count, firstColumn);
                break;
        }
    };

    if (cancel.requested == nullptr) {
#pragma omp parallel for num_threads(threads) schedule(static)
        for (int y = 0; y < height; ++y) renderPiece(y, 0, width);
    } else {
        const int piecesPerRow = (width + kFramePiece - 1) / kFramePiece;
        const int64_t pieces = int64_t{height} * piecesPerRow;
        std::atomic<bool> dropped{false};
#pragma omp parallel for num_threads(threads) schedule(static, 1)
        for (int64_t i = 0; i < pieces; ++i) {
            // An OpenMP loop can't be left early, so the remaining pieces are skipped one by one.
            // Relaxed order suffices because the flag publishes no other data.
            if (dropped.load(std::memory_order_relaxed)) continue;
            // Thread 0 of the team is the thread that called renderFrame.
            if (omp_get_thread_num() == 0 && cancel.requested(cancel.context)) {
                dropped.store(true, std::memory_order_relaxed);
                continue;
            }
            // At width 549 a row has 3 pieces: piece 5 is row 1 from column 512, 37 pixels long.
            const int y = static_cast<int>(i / piecesPerRow);
            const int x0 = static_cast<int>(i % piecesPerRow) * kFramePiece;
            renderPiece(y, x0, std::min(kFramePiece, width - x0));
        }
        // Not watched: the next frame keeps nothing of this one.
        if (dropped.load()) return false;
    }
    // Reached only once all threads have finished. The scene is copied because the caller may move
    // its spheres in place before the next frame compares against it.
    if (watch) {
        still.pixels = pixels;
        still.width = width;
        still.height = height;
        still.originX = originX;
        still.originY = originY;
        still.lanes = lanes;
        still.scene = scene;
    }
    return true;
}
