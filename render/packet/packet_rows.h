#pragma once

#include <cstdint>

#include "render/packet/scene_view.h"
#include "render/packet/still_packets.h"

// One image row through the packet kernels: row y of `width` pixels from column
// `firstColumn` of the world's pixel grid, written to `row`.
// packet_rows.cpp compiled once per instruction set, into the namespace of its
// name; avx2 runs only where the CPU has it. renderRowIndexed is its form for
// scenes whose primary rays take the sphere index (packet_rows_indexed.cpp),
// which renderRow calls for them. renderRowKeepingStill is renderRow for a
// scene without an index whose spheres move from frame to frame
// (packet_rows_still.cpp): it flags in `still` (one byte per packet of N
// pixels, N the instruction set's lanes) the packets whose rays meet no
// sphere but by shadow rays kept in `shadows` (two for each packet), and where
// `keep` is set, the row holds the bytes of the last frame
// at these flags and only spheres have moved since, it keeps the bytes of the
// flagged packets whose rays still meet none, as stillPacketMeetsSpheres tells
// (packet_still_check.cpp: the trace without colour, in a unit of its own, so
// that each unit holds one form of the trace for GCC to inline), or, for a
// packet whose shadow rays no sphere blocks, by `margins` (still_packets.h),
// which stillPacketMargins forms where the trace proves the packet still.
namespace sse2 {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
void renderRowIndexed(const SceneView& scene, uint32_t* row, int y, int width,
                      int firstColumn);
void renderRowKeepingStill(const SceneView& scene, uint32_t* row, int y, int width,
                           int firstColumn, uint8_t* still, BlockedShadows* shadows,
                           bool keep, const StillMargins& margins);
bool stillPacketMeetsSpheres(const SceneView& scene, int column, int y,
                             BlockedShadows* shadows);
bool stillPacketMargins(const SceneView& scene, int column, int y, BlockedShadows* shadows,
                        const SphereMarginBound* bounds, float* margins);
}  // namespace sse2
namespace avx2 {
void renderRow(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn);
void renderRowIndexed(const SceneView& scene, uint32_t* row, int y, int width,
                      int firstColumn);
void renderRowKeepingStill(const SceneView& scene, uint32_t* row, int y, int width,
                           int firstColumn, uint8_t* still, BlockedShadows* shadows,
                           bool keep, const StillMargins& margins);
bool stillPacketMeetsSpheres(const SceneView& scene, int column, int y,
                             BlockedShadows* shadows);
bool stillPacketMargins(const SceneView& scene, int column, int y, BlockedShadows* shadows,
                        const SphereMarginBound* bounds, float* margins);
}  // namespace avx2
