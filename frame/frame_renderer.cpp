#include "frame/frame_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "math/cpu_features.h"
#include "render/literal_row.h"
#include "render/packet/packet_rows.h"

namespace {

// The packet kernels step sample coordinates by 0.5 exactly and number objects
// in float lanes; beyond these sizes the literal loop renders.
constexpr int kLargestPacketSide = 1 << 22;
constexpr size_t kMostPacketObjects = size_t(1) << 24;

// The largest magnitude of a pixel coordinate along an axis, from the origin to
// the far edge.
long long reach(int origin, int side) {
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

void renderFrame(const Scene& scene, int width, int height, Pixel* pixels,
                 PreparedScene& prepared, SimdLevel level, int threads, int originX,
                 int originY, FramePixels held) {
    if (width <= 0 || height <= 0) return;
    if (threads < 1) threads = 1;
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
    const bool watch = held == FramePixels::kHoldLastFrame && level != SimdLevel::Literal &&
                       view.nodeCount == 0 && !scene.spheres.empty();
    const int lanes = level == SimdLevel::Avx2 ? 8 : 4;
    const bool keep = watch && still.pixels == pixels && still.width == width &&
                      still.height == height && still.originX == originX &&
                      still.originY == originY && still.lanes == lanes &&
                      onlySpheresMoved(still.scene, scene);
    still.pixels = nullptr;
    if (watch && !keep) {
        still.packetsPerRow = (width + lanes - 1) / lanes;
        still.flags.assign(static_cast<size_t>(still.packetsPerRow) * height, 0);
        still.shadows.resize(2 * still.flags.size());
    }
    uint8_t* const flags = still.flags.data();
    BlockedShadows* const shadows = still.shadows.data();
    const int perRow = still.packetsPerRow;

#pragma omp parallel for num_threads(threads) schedule(static)
    for (int y = 0; y < height; ++y) {
        Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
        const int worldRow = originY + y;
        const std::ptrdiff_t rowStart = static_cast<std::ptrdiff_t>(y) * perRow;
        uint8_t* const rowFlags = watch ? flags + rowStart : nullptr;
        BlockedShadows* const rowShadows = watch ? shadows + 2 * rowStart : nullptr;
        switch (level) {
#if defined(ORBSHADE_X86_SIMD)
            case SimdLevel::Avx2:
                if (watch)
                    avx2::renderRowKeepingStill(view, row, worldRow, width, originX, rowFlags,
                                                rowShadows, keep);
                else
                    avx2::renderRow(view, row, worldRow, width, originX);
                break;
            case SimdLevel::Sse2:
                if (watch)
                    sse2::renderRowKeepingStill(view, row, worldRow, width, originX, rowFlags,
                                                rowShadows, keep);
                else
                    sse2::renderRow(view, row, worldRow, width, originX);
                break;
#endif
            default:
                renderRowLiteral(scene, row, worldRow, width, originX);
                break;
        }
    }
    if (watch) {
        still.pixels = pixels;
        still.width = width;
        still.height = height;
        still.originX = originX;
        still.originY = originY;
        still.lanes = lanes;
        still.scene = scene;
    }
}
