// Compiled once per instruction set: ORBSHADE_LANES lanes, into namespace
// ORBSHADE_ISA (see cmake/instruction_sets.cmake).
#include "render/packet/packet_rows.h"
#include "render/packet/row_lanes.h"

namespace ORBSHADE_ISA {

bool stillPacketMeetsSpheres(const SceneView& scene, int column, int y,
                             BlockedShadows* shadows) {
    return packetMeetsSpheres<ORBSHADE_LANES>(scene, column, y, shadows);
}

}  // namespace ORBSHADE_ISA
