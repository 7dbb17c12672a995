// Compiled once per instruction set with ORBSHADE_WALK_COUNTERS: ORBSHADE_LANES
// lanes, into namespace ORBSHADE_ISA::counting (bench/CMakeLists.txt).
#include "bench/counting_rows.h"

#include "render/packet/row_lanes.h"

namespace ORBSHADE_ISA::counting {

// As packet_rows.cpp chooses between its two row kernels.
void renderRow(const SceneView& scene, uint32_t* row, int y, int width, int firstColumn) {
    if (scene.nodeCount > 0 && scene.singleNearestFromLevel > 0)
        renderRowPackets<ORBSHADE_LANES, true>(scene, row, y, width, firstColumn);
    else
        renderRowPackets<ORBSHADE_LANES, false>(scene, row, y, width, firstColumn);
}

}  // namespace ORBSHADE_ISA::counting
