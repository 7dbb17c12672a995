#include "frame/frame_renderer.h"

#include <cstddef>

#include "math/cpu_features.h"
#include "render/literal_row.h"
#include "render/packet/packet_rows.h"

namespace {

// The packet kernels step sample coordinates by 0.5 exactly and number objects
// in float lanes; beyond these sizes the literal loop renders.
constexpr int kLargestPacketSide = 1 << 22;
constexpr size_t kMostPacketObjects = size_t(1) << 24;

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
                 int threads) {
    const int width = scene.width;
    const int height = scene.height;
    if (width <= 0 || height <= 0) return;
    if (threads < 1) threads = 1;
    if (level > bestSimdLevel()) level = bestSimdLevel();
    if (width > kLargestPacketSide || height > kLargestPacketSide ||
        scene.spheres.size() + scene.planes.size() >= kMostPacketObjects)
        level = SimdLevel::Literal;
    if (level != SimdLevel::Literal) prepareScene(scene, prepared);
    const SceneView& view = prepared.view;

#pragma omp parallel for num_threads(threads) schedule(static)
    for (int y = 0; y < height; ++y) {
        Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
        switch (level) {
#if defined(ORBSHADE_X86_SIMD)
            case SimdLevel::Avx2:
                avx2::renderRow(view, row, y, width);
                break;
            case SimdLevel::Sse2:
                sse2::renderRow(view, row, y, width);
                break;
#endif
            default:
                renderRowLiteral(scene, row, y, width);
                break;
        }
    }
}
