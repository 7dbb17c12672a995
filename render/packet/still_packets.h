#pragma once

#include <cstdint>
#include <vector>

#include "render/packet/box_padding.h"
#include "render/scene.h"

// What a frame of a scene without a sphere index remembers for the next one
// rendered into the same pixels: the packets (N neighbouring pixels of a row)
// whose rays met no sphere, but for shadow rays that spheres block (kept in
// BlockedShadows). Where only the spheres have moved since, such a packet
// whose rays still meet none, and are blocked where they were, keeps its bytes
// (renderRowKeepingStill in packet_rows.h, and row_lanes.h for why its bytes are the same).
// The shadow rays of a packet's sample row that some sphere blocked, by the
// level of their point and by light, as lane bits: a packet whose rays are
// blocked where they were, and nowhere else, is still as well. Levels and
// lights beyond these are not kept: a sphere that blocks a shadow ray there
// makes the packet one that meets spheres.
constexpr int kKeptShadowLevels = 2;
constexpr int kKeptShadowLights = 4;
struct BlockedShadows {
    uint16_t lanes[kKeptShadowLevels][kKeptShadowLights];
};

// How far each sphere may move before a still packet must be traced again to
// prove it still (still_margins in trace_lanes.h derives them). Planes and
// lights stay put while only spheres move, so a still packet's rays are the
// same rays frame after frame: a sphere that stays farther from each of them
// than the reach of an accepted root (rootReach) gives none of them a root.
// A still packet keeps, beside its flag, the frame its margins were formed in
// and one margin per sphere (the least over its rays; for a shadow ray that a
// sphere blocks, the margin within which the sphere keeps blocking it, for
// one sphere that surely does): where every sphere's center lies within its
// margin of where it was in that frame, the packet is still without a trace.
// The frames whose centers the margins may refer to: the last kMarginFrames.
constexpr int kMarginFrames = 64;
// Margins are formed for scenes of at most this many spheres, and capped.
constexpr int kMarginSpheres = 8;
constexpr float kMarginCap = 128.0f;
// A packet whose margins would not last a frame takes the plain trace for this
// many frames before it forms them again: frames holds the frame to form them
// again in, with kMarginsResting set.
constexpr uint32_t kMarginsRest = 4;
constexpr uint32_t kMarginsResting = 0x80000000u;

// A sphere's bounds for one padding class, as foldSphereMargins (trace_lanes.h)
// takes them: for open rays, the reach of an accepted root beyond the center's
// distance, min(perDistance Q, perSquaredDistance Q^2) + linear Q + constant
// for a start within Q; for blocked rays, the terms of the three margins that
// keep the near root accepted. Each rounded toward the safe side.
struct SphereMarginBound {
    float perDistance;
    float perSquaredDistance;
    float linear;    // rootReach's, and the error of the computed distance
    float constant;  // rootReach's, and the radius
    float innerRadiusSquared;  // (1 - 4 u) r^2
    float innerQuadratic;      // 2 (E + 10.1 u)(1 + 3 u)
    float inverseStretch;      // 1 / (1 + E)
    float nearRadius;          // (1 + 5.2 u) r + 0.1 (1 + 2 u)
    float nearSlope;           // 16.4 u (1 + E) + 2 sqrt(E + 10.2 u)(1 + 2 u)
    float farSlope;            // 16.4 u (1 + E)
};

// What the row kernels read and write of the margins: for the packets of a
// piece of a row, `margins` (spheres of them per packet) and `frames` (the
// frame they were formed in; 0 where a packet has none, or kMarginsResting
// with the frame to form them again in); `moved` bounds how far each sphere's center lies from
// where it was in frame f, at moved[(f % kMarginFrames) * spheres + i], for
// the frames from frame - kMarginFrames + 1 on; `bounds` by sphere, then
// padding class. Null margins where the scene has none.
struct StillMargins {
    float* margins;
    uint32_t* frames;
    const float* moved;
    const SphereMarginBound* bounds;
    uint32_t frame;
    int spheres;
};

struct StillPackets {
    std::vector<uint8_t> flags;           // row by row, packetsPerRow to a row
    std::vector<BlockedShadows> shadows;  // beside flags, one for each sample row
    // Beside flags, the margins of the packets that have them: `spheres` to a
    // packet, and the frame each was formed in (0: none).
    std::vector<float> margins;
    std::vector<uint32_t> marginFrames;
    uint32_t frame = 0;                // the frame being rendered, from 1
    std::vector<Vec3> centers;         // by frame % kMarginFrames, then sphere
    std::vector<float> moved;          // the same, for StillMargins::moved
    std::vector<SphereMarginBound> bounds;
    int packetsPerRow = 0;
    // The frame that the flags describe; pixels null where there is none.
    const void* pixels = nullptr;
    int width = 0, height = 0, originX = 0, originY = 0, lanes = 0;
    Scene scene;  // as it was rendered
};

// Whether `next` is `last` with some spheres moved: the same materials,
// lights, planes and spheres but for the centers of some spheres, at least
// one. Compared bit for bit, so that a NaN counts as the same NaN.
bool onlySpheresMoved(const Scene& last, const Scene& next);

// The margins' part of a frame that watches packets: `keep` as for the flags,
// `packets` their count. Where the frame does not keep, every packet's margins
// are forgotten; the storage is reused, so that frames of one size allocate
// nothing after the first. Null margins in the result where the scene has more
// than kMarginSpheres spheres.
StillMargins prepareStillMargins(StillPackets& still, const Scene& scene, bool keep,
                                 size_t packets);
