// Compiled once per instruction set: ORBSHADE_LANES lanes, into namespace
// ORBSHADE_ISA (see cmake/instruction_sets.cmake).
#include "render/packet/packet_rows.h"
#include "render/packet/row_lanes.h"

namespace ORBSHADE_ISA {

void renderRowIndexed(const SceneView& scene, uint32_t* row, int y, int width,
                      int firstColumn) {
    renderRowPackets<ORBSHADE_LANES, true>(scene, row, y, width, firstColumn);
}

}  // namespace ORBSHADE_ISA
