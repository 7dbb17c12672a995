/*
 * Renders a whole frame through one of the three Embree ways: the packet build is chosen once per
 * frame from the CPU's SIMD level, each row is traced into its own stretch of the pixel array, and
 * the rows' ray counts are summed into the census returned.
 */
#include "bench/embree_frame.h"

#include <cstddef>
#include <cstdint>

#include "bench/embree_packet_rows.h"
#include "bench/embree_single_rays.h"
#include "frame/frame_renderer.h"

const char* embreeWayName(EmbreeWay way) {
    switch (way) {
        case EmbreeWay::Packet8:
            return "embree-packet8";
        case EmbreeWay::Hybrid:
            return "embree-hybrid";
        case EmbreeWay::Single:
            break;
    }
    return "embree-single";
}

RayCensus renderFrameEmbree(const EmbreeScene& embree, const SceneView& view, Pixel* pixels,
                            EmbreeWay way, int threads) {
    const Scene& scene = embree.scene();
    const int width = scene.width;
    const int height = scene.height;
    // An empty frame returns zero counts before a pixel or Embree is touched.
    if (width <= 0 || height <= 0) return {};
    const auto packetRow = bestSimdLevel() == SimdLevel::Avx2 ? avx2::renderRowEmbreePackets
                                                              : sse2::renderRowEmbreePackets;
    const bool hybrid = way == EmbreeWay::Hybrid;
    // Plain integers, because the reduction gives each thread private copies and adds them up at
    // the end.
    uint64_t primary = 0, mirror = 0, shadow = 0;
#pragma omp parallel for num_threads(threads) schedule(static) \
    reduction(+ : primary, mirror, shadow)
    for (int y = 0; y < height; ++y) {
        // Widened before multiplying, so that y * width cannot overflow int.
        Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
        RayCensus census;
        if (way == EmbreeWay::Single)
            renderRowEmbreeSingle(embree, row, y, width, census);
        else
            packetRow(embree, view, row, y, width, hybrid, census);
        primary += census.primary;
        mirror += census.mirror;
        shadow += census.shadow;
    }
    RayCensus census;
    census.primary = primary;
    census.mirror = mirror;
    census.shadow = shadow;
    return census;
}
