// Compiled once per instruction set, into namespace ORBSHADE_ISA (see
// cmake/instruction_sets.cmake).
#include "render/packet/sum_byte_arrays.h"

#include "render/packet/srgb_byte_table.h"

namespace ORBSHADE_ISA {

void sumBytes(const float* sums, uint32_t* bytes, int count) {
    const SrgbByteTable& table = srgbByteTable();
    for (int i = 0; i < count; ++i) bytes[i] = sumByte(sums[i], table);
}

// As the row kernels decide it: eight lanes at once on AVX2, else lane by lane.
void sameBytes(const float* lo, const float* hi, uint32_t* bytes, bool* same, int count) {
    const SrgbByteTable& table = srgbByteTable();
    for (int i = 0; i + 8 <= count; i += 8) {
#if defined(__AVX2__)
        const int lanes =
            sameByteLanes(vfloat<8>::load(lo + i), vfloat<8>::load(hi + i), table, bytes + i);
        for (int k = 0; k < 8; ++k) same[i + k] = lanes >> k & 1;
#else
        for (int k = i; k < i + 8; ++k) same[k] = sameByte(lo[k], hi[k], table, bytes[k]);
#endif
    }
}

}  // namespace ORBSHADE_ISA
