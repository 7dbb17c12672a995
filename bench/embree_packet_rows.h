#pragma once

#include "bench/embree_scene.h"
#include "render/packet/scene_view.h"
#include "render/ray_census.h"
#include "render/tone_map.h"

// traceRay's steps for 8 rays at once, with the sphere queries handed to Embree as
// packets (rtcIntersect8, rtcOccluded8), the planes, shading and bytes in
// Orbshade's lanes. A row goes 8 pixels at a time: four packets, one per sample
// position of the pixel, each pixel in its lane.
//   hybrid false  every level in packets
//   hybrid true   the primary level and its shadow rays in packets, then each
//                 lane's mirror levels one ray at a time (traceEmbreeSingle)
// `view` is the prepared form of embree.scene() (for its materials per object,
// lights, planes and sRGB thresholds).
// Compiled once per instruction set (embree_packet_rows.cpp), into the namespace
// of its name; avx2 runs only where the CPU has it.
namespace sse2 {
void renderRowEmbreePackets(const EmbreeScene& embree, const SceneView& view, Pixel* row,
                            int y, int width, bool hybrid, RayCensus& census);
}  // namespace sse2
namespace avx2 {
void renderRowEmbreePackets(const EmbreeScene& embree, const SceneView& view, Pixel* row,
                            int y, int width, bool hybrid, RayCensus& census);
}  // namespace avx2
