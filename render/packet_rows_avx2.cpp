// The packet kernels at 8 lanes; this file alone is compiled for AVX2 and runs
// only where the CPU has it.
#include "render/packet_rows.h"
#include "render/packet_tracer.h"
#include "render/prepared_scene.h"

void renderRowAvx2(const SceneView& scene, uint32_t* row, int y, int width) {
    renderRowPackets<8>(scene, row, y, width);
}

void expArrayAvx2(const float* x, float* out, int count) {
    for (int i = 0; i + 8 <= count; i += 8) expLanes(vfloat<8>::load(x + i)).store(out + i);
}

void powArrayAvx2(const float* x, const float* y, float* out, int count) {
    for (int i = 0; i + 8 <= count; i += 8)
        powLanes(vfloat<8>::load(x + i), vfloat<8>::load(y + i), allLanes<8>()).store(out + i);
}

void sumBytesAvx2(const float* sums, uint32_t* bytes, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = sumByte(sums[i], srgbByteTable());
}

void powIntegerArrayAvx2(const float* x, float e, float* out, int count) {
    for (int i = 0; i + 8 <= count; i += 8)
        powLanesIntegerExponent(vfloat<8>::load(x + i), e, allLanes<8>()).store(out + i);
}
