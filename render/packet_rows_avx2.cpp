// The packet kernels at 8 lanes; this file alone is compiled for AVX2 and runs
// only where the CPU has it.
#include "render/packet_rows.h"
#include "render/packet_tracer.h"

void renderRowAvx2(const SceneView& scene, uint32_t* row, int y, int width) {
    renderRowPackets<8>(scene, row, y, width);
}
