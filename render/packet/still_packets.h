#pragma once

#include <cstdint>
#include <vector>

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

struct StillPackets {
    std::vector<uint8_t> flags;           // row by row, packetsPerRow to a row
    std::vector<BlockedShadows> shadows;  // beside flags, one for each sample row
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
