#pragma once

// renderRowLiteral (render/literal_row.h) in packets: the row loop, each pixel's
// four samples traced in lanes and its bytes decided.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include <cstdint>

#include "math/lanes.h"
#include "render/literal_row.h"
#include "render/packet/packet_rows.h"
#include "render/packet/row_candidates.h"
#include "render/packet/scene_view.h"
#include "render/packet/tone_map_lanes.h"
#include "render/packet/trace_lanes.h"
#include "render/packet/vec3_lanes.h"
#include "render/packet/walk_counters.h"

namespace {

// Whether the rays of the packet of N pixels from column `column` of row y
// meet a sphere (SphereWatch): its samples formed as renderRowPackets forms
// them, traced without colour. With kMargins, where they meet none, each
// sphere's margin over them (foldSphereMargins) in margins[i].
template <int N, SphereWatch kWatch = SphereWatch::kOnly>
bool packetMeetsSpheres(const SceneView& s, int column, int y, BlockedShadows* shadows,
                        const SphereMarginBound* marginBounds = nullptr,
                        float* margins = nullptr) {
    using F = vfloat<N>;
    using Wide = vfloat<2 * N>;
    alignas(32) float laneOffsets[N];
    for (int i = 0; i < N; ++i) laneOffsets[i] = static_cast<float>(i);
    const F columnLeft = F(static_cast<float>(column)) + F::load(laneOffsets);
    const Wide columns(columnLeft, columnLeft + F(kSampleStep));
    const float rowTop = static_cast<float>(y);
    const float sampleRows[2] = {rowTop, rowTop + kSampleStep};
    const Vec3Lanes<2 * N> primary{Wide(kPrimaryDirection.x), Wide(kPrimaryDirection.y),
                                   Wide(kPrimaryDirection.z)};
    Wide sphereMargins[kWatch == SphereWatch::kMargins ? kMarginSpheres : 1];
    if constexpr (kWatch == SphereWatch::kMargins)
        for (int i = 0; i < s.sphereCount; ++i) sphereMargins[i] = Wide(kMarginCap);
    for (int j = 0; j < 2; ++j) {
        vmask<2 * N> met;
        traceRayLanes<2 * N, false, kWatch>(
            s, {columns, Wide(sampleRows[j]), Wide(kCameraPlaneZ)}, primary, {nullptr, 0},
            &met, &shadows[j], marginBounds, sphereMargins);
        if (any(met)) return true;
    }
    if constexpr (kWatch == SphereWatch::kMargins)
        for (int i = 0; i < s.sphereCount; ++i) {
            alignas(32) float lanes[2 * N];
            sphereMargins[i].store(lanes);
            float least = lanes[0];
            for (int k = 1; k < 2 * N; ++k) least = lanes[k] < least ? lanes[k] : least;
            margins[i] = least;
        }
    return false;
}

// Whether every sphere's center lies within its margin of where it was when
// the packet's margins were formed (frame 0: none were; kMarginsRest: none
// are to be formed before a later frame).
inline bool withinMargins(const StillMargins& m, const float* margins, uint32_t frame) {
    if (frame == 0 || m.frame - frame >= static_cast<uint32_t>(kMarginFrames)) return false;
    const float* const moved = m.moved + (frame % kMarginFrames) * m.spheres;
    bool within = true;
    for (int i = 0; i < m.spheres; ++i) within = within && moved[i] < margins[i];
    return within;
}

// Whether margins just formed would hold through the next frame if every
// sphere moved as far as it did since the last one. Forming them costs a few
// traces without colour; where they would not hold, the packet takes the plain
// trace for the next kMarginsRest frames instead.
inline bool marginsLastAFrame(const StillMargins& m, const float* margins) {
    const float* const step = m.moved + ((m.frame - 1) % kMarginFrames) * m.spheres;
    bool last = true;
    for (int i = 0; i < m.spheres; ++i) last = last && step[i] < margins[i];
    return last;
}

// One image row: packets of N neighbouring pixels (N the register width), both
// sample columns of each traced at once in 2N lanes, left columns in the low
// register; each pixel's sums are added in sample order. kCandidates: primary
// rays take the row's candidates (for a scene with an index whose level 0 is
// traced in packets). The two forms are compiled in units of their own
// (packet_rows.cpp, packet_rows_indexed.cpp): in one unit GCC inlines less of
// each.
//
// With kKeepStill, `still` holds a flag per packet of the row: 1 where the
// packet's rays met no sphere (SphereWatch) when its bytes were last written.
// Where `keep` is set, the row holds those bytes, and the spheres alone have
// moved since: a packet flagged 1 whose rays still meet no sphere keeps its
// bytes untraced. Its rays then met only planes both times, and those rays
// are the same (the planes' nearest hits and the spheres' misses decide each
// level, and a shadow ray that no sphere blocks is open), so the colour and
// the bytes are too.
//
// `margins` (null margins where there are none) spare the trace: a still
// packet keeps its bytes untraced where every sphere lies within its margin of
// where it was when they were formed (still_packets.h). Else its trace without
// colour forms them anew.
template <int N, bool kCandidates, bool kKeepStill = false>
void renderRowPackets(const SceneView& s, uint32_t* row, int y, int width, int firstColumn,
                      uint8_t* still = nullptr, BlockedShadows* shadows = nullptr,
                      bool keep = false, const StillMargins* margins = nullptr) {
    using F = vfloat<N>;
    using Wide = vfloat<2 * N>;
    alignas(32) float laneOffsets[N];
    for (int i = 0; i < N; ++i) laneOffsets[i] = static_cast<float>(i);
    const F offsets = F::load(laneOffsets);
    const float rowTop = static_cast<float>(y);
    const float sampleRows[2] = {rowTop, rowTop + kSampleStep};
    const Vec3Lanes<2 * N> primary{Wide(kPrimaryDirection.x), Wide(kPrimaryDirection.y),
                                   Wide(kPrimaryDirection.z)};
    // The least and largest x of a packet's starts: its first lane's, and its
    // last lane's right sample, formed as the lanes form them.
    const auto packetLeft = [&](int x0) { return static_cast<float>(firstColumn + x0); };
    const auto packetRight = [&](int x0) {
        return (packetLeft(x0) + static_cast<float>(N - 1)) + kSampleStep;
    };
    RowCandidates rowCandidates;
    if (kCandidates) {
        collectRowCandidates(s, packetLeft(0), packetRight((width - 1) / N * N), sampleRows[0],
                             sampleRows[1], rowCandidates);
        ORBSHADE_COUNT_ROW(rowCandidates.count < 0);
    }
    for (int x0 = 0; x0 < width; x0 += N) {
        const F columnLeft = F(packetLeft(x0)) + offsets;
        const Wide columns(columnLeft, columnLeft + F(kSampleStep));
        PrimaryCandidates candidates{nullptr, 0};
        if (kCandidates && rowCandidates.count >= 0) {
            advanceRowCandidates(packetLeft(x0), packetRight(x0), rowCandidates);
            candidates = {rowCandidates.packet, rowCandidates.packetCount};
        }
        F red[4], green[4], blue[4];
        if constexpr (kKeepStill) {
            uint8_t& packetStill = still[x0 / N];
            BlockedShadows* const packetShadows = shadows + 2 * (x0 / N);
            if (keep && packetStill) {
                if (margins->margins != nullptr) {
                    float* const packetMargins = margins->margins + (x0 / N) * margins->spheres;
                    uint32_t& frame = margins->frames[x0 / N];
                    if (withinMargins(*margins, packetMargins, frame)) continue;
                    if (frame & kMarginsResting && margins->frame < (frame & ~kMarginsResting)) {
                        if (!ORBSHADE_ISA::stillPacketMeetsSpheres(s, firstColumn + x0, y,
                                                                   packetShadows))
                            continue;
                    } else if (!ORBSHADE_ISA::stillPacketMargins(s, firstColumn + x0, y,
                                                                 packetShadows, margins->bounds,
                                                                 packetMargins)) {
                        frame = marginsLastAFrame(*margins, packetMargins)
                                    ? margins->frame
                                    : (margins->frame + kMarginsRest) | kMarginsResting;
                        continue;
                    }
                } else if (!ORBSHADE_ISA::stillPacketMeetsSpheres(s, firstColumn + x0, y,
                                                                  packetShadows)) {
                    continue;
                }
            }
            if (margins->margins != nullptr) margins->frames[x0 / N] = 0;
            vmask<2 * N> met[2];
            for (int j = 0; j < 2; ++j) {
                const ColorLanes<2 * N> c =
                    traceRayLanes<2 * N, kCandidates, SphereWatch::kColour>(
                        s, {columns, Wide(sampleRows[j]), Wide(kCameraPlaneZ)}, primary,
                        candidates, &met[j], &packetShadows[j]);
                red[2 * j] = c.red.low, red[2 * j + 1] = c.red.high;
                green[2 * j] = c.green.low, green[2 * j + 1] = c.green.high;
                blue[2 * j] = c.blue.low, blue[2 * j + 1] = c.blue.high;
            }
            packetStill = !any(met[0] | met[1]);
        } else {
            for (int j = 0; j < 2; ++j) {
                const ColorLanes<2 * N> c = traceRayLanes<2 * N, kCandidates>(
                    s, {columns, Wide(sampleRows[j]), Wide(kCameraPlaneZ)}, primary,
                    candidates);
                red[2 * j] = c.red.low, red[2 * j + 1] = c.red.high;
                green[2 * j] = c.green.low, green[2 * j + 1] = c.green.high;
                blue[2 * j] = c.blue.low, blue[2 * j + 1] = c.blue.high;
            }
        }
        const int lanes = width - x0 < N ? width - x0 : N;
        uint32_t redBytes[N], greenBytes[N], blueBytes[N];
        channelBytes(red, *s.srgb, lanes, redBytes);
        channelBytes(green, *s.srgb, lanes, greenBytes);
        channelBytes(blue, *s.srgb, lanes, blueBytes);
        for (int i = 0; i < lanes; ++i)
            row[x0 + i] = redBytes[i] << 16 | greenBytes[i] << 8 | blueBytes[i];
    }
}

}  // namespace
