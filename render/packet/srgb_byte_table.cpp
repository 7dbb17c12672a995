#include "render/packet/srgb_byte_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The pixel byte of a channel sum, as the frame renderer forms it.
uint32_t byteOfSum(float sum) { return channelByte(encodeSrgb(sum)); }

SrgbByteTable makeSrgbByteTable() {
    SrgbByteTable table{};
    // Above the linear segment the chain from sum to byte (correctly rounded
    // pow, products, limit, truncation) never decreases, so each byte value
    // begins at one sum; find it by bisection over the ordered bit patterns.
    table.firstBits = floatBits(std::nextafter(kSrgbLinearLimit, 1.0f));
    table.lastBits = floatBits(1.0f);
    const uint32_t infinityBits = floatBits(std::numeric_limits<float>::infinity());
    uint32_t thresholdBits[256];
    for (uint32_t k = 1; k <= 255; ++k) {
        uint32_t lo = table.firstBits, hi = infinityBits;  // byteOfSum(inf) is 255
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (byteOfSum(floatFromBits(mid)) >= k)
                hi = mid;
            else
                lo = mid + 1;
        }
        thresholdBits[k - 1] = lo;
        table.thresholds[k - 1] = floatFromBits(lo);
    }
    table.thresholds[255] = std::numeric_limits<float>::quiet_NaN();

    // The widest buckets that hold one threshold each (thresholds above the first
    // float are distinct and at least 2^shift patterns apart).
    uint32_t closest = std::numeric_limits<uint32_t>::max();
    bool distinct = true;
    for (int k = 1; k < 255; ++k) {
        if (thresholdBits[k - 1] == table.firstBits || thresholdBits[k] > table.lastBits)
            continue;
        if (thresholdBits[k] == thresholdBits[k - 1]) distinct = false;
        closest = std::min(closest, thresholdBits[k] - thresholdBits[k - 1]);
    }
    int shift = 0;
    while (shift < 31 && (uint32_t(2) << shift) <= closest) ++shift;
    const uint32_t span = table.lastBits - table.firstBits;
    table.shift = distinct && (span >> shift) < SrgbByteTable::kMostBuckets ? shift : -1;
    if (table.shift < 0) return table;
    for (uint32_t i = 0; i <= span >> shift; ++i) {
        const uint32_t start = table.firstBits + (i << shift);
        const uint32_t end = start + ((uint32_t(1) << shift) - 1);
        uint32_t count = 0;
        while (count < 255 && thresholdBits[count] <= start) ++count;
        table.bucketByte[i] = static_cast<uint8_t>(count);
        table.bucketNext[i] = count < 255 && thresholdBits[count] <= end
                                  ? table.thresholds[count]
                                  : std::numeric_limits<float>::infinity();
    }
    return table;
}

}  // namespace

const SrgbByteTable& srgbByteTable() {
    static const SrgbByteTable table = makeSrgbByteTable();
    return table;
}
