// Compiled once per instruction set, into namespace ORBSHADE_ISA (see
// cmake/instruction_sets.cmake).
#include "render/packet/sum_byte_arrays.h"

#include "render/packet/srgb_byte_table.h"

namespace ORBSHADE_ISA {

void sumBytes(const float* sums, uint32_t* bytes, int count) {
    const SrgbByteTable& table = srgbByteTable();
    for (int i = 0; i < count; ++i) bytes[i] = sumByte(sums[i], table);
}

}  // namespace ORBSHADE_ISA
