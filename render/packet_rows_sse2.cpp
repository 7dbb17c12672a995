// The packet kernels at 4 lanes, for every x86-64 CPU.
#include "render/packet_rows.h"
#include "render/packet_tracer.h"

void renderRowSse2(const SceneView& scene, uint32_t* row, int y, int width) {
    renderRowPackets<4>(scene, row, y, width);
}
