// Compiled once per instruction set: ORBSHADE_LANES lanes, into namespace
// ORBSHADE_ISA (see cmake/instruction_sets.cmake).
#include "render/packet/packet_rows.h"
#include "render/packet/row_lanes.h"

namespace ORBSHADE_ISA {

bool stillPacketMargins(const SceneView& scene, int column, int y, BlockedShadows* shadows,
                        const SphereMarginBound* bounds, float* margins) {
    return packetMeetsSpheres<ORBSHADE_LANES, SphereWatch::kMargins>(scene, column, y, shadows,
                                                                     bounds, margins);
}

}  // namespace ORBSHADE_ISA
