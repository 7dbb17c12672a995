// Compiled once per instruction set: ORBSHADE_LANES lanes, into namespace
// ORBSHADE_ISA (see cmake/instruction_sets.cmake).
#include "render/packet/packet_rows.h"
#include "render/packet/row_lanes.h"

namespace ORBSHADE_ISA {

void renderRowKeepingStill(const SceneView& scene, uint32_t* row, int y, int width,
                           int firstColumn, uint8_t* still, BlockedShadows* shadows,
                           bool keep, const StillMargins& margins) {
    renderRowPackets<ORBSHADE_LANES, false, true>(scene, row, y, width, firstColumn, still,
                                                  shadows, keep, &margins);
}

}  // namespace ORBSHADE_ISA
