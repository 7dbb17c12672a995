// The packet kernels at 4 lanes, for every x86-64 CPU.
#include "render/packet_rows.h"
#include "render/packet_tracer.h"
#include "render/prepared_scene.h"

void renderRowSse2(const SceneView& scene, uint32_t* row, int y, int width) {
    renderRowPackets<4>(scene, row, y, width);
}

void expArraySse2(const float* x, float* out, int count) {
    // Only whole groups of four are computed: with count 10 the loop runs at i = 0 and 4, and
    // out[8] and out[9] keep their old values.
    for (int i = 0; i + 4 <= count; i += 4) expLanes(vfloat<4>::load(x + i)).store(out + i);
}

void powArraySse2(const float* x, const float* y, float* out, int count) {
    for (int i = 0; i + 4 <= count; i += 4)
        powLanes(vfloat<4>::load(x + i), vfloat<4>::load(y + i), allLanes<4>()).store(out + i);
}

void sumBytesSse2(const float* sums, uint32_t* bytes, int count) {
    // Takes one sum at a time, so a count that is no multiple of four is covered in full.
    for (int i = 0; i < count; ++i) bytes[i] = sumByte(sums[i], srgbByteTable());
}

void powIntegerArraySse2(const float* x, float e, float* out, int count) {
    for (int i = 0; i + 4 <= count; i += 4)
        powLanesIntegerExponent(vfloat<4>::load(x + i), e, allLanes<4>()).store(out + i);
}
