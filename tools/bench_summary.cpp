/*
 * Boils a benchmark run down to two report lines and a number that identifies the picture. The
 * checksum is computed by the caller and handed in with the frame times, so the printing never
 * touches pixels.
 */
#include "tools/bench_summary.h"

#include <algorithm>

uint64_t imageChecksum(const Pixel* pixels, int width, int height) {
    uint64_t hash = 14695981039346656037u;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Bits 24 to 31 of a pixel are left out, so they cannot change the checksum. The product wraps
    // modulo 2^64, as FNV-1a wants.
    for (size_t i = 0; i < count; ++i)
        for (const int shift : {16, 8, 0})
            hash = (hash ^ ((pixels[i] >> shift) & 0xFFu)) * 1099511628211u;
    return hash;
}

void printBenchSummary(std::FILE* report, std::vector<double> times, int width, int height,
                       const RayCensus& lastFrameRays, uint64_t lastFrameChecksum) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    // Needs at least one time. Sorted times 2, 3, 5, 9 give n / 2 = 2, so entries 1 and 2 average
    // to 4 ms.
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
    const double megapixels = static_cast<double>(width) * height / 1e6;
    std::fprintf(report,
                 "frames %zu  min %.3f ms  median %.3f ms  max %.3f ms  %.2f Mpixel/s\n", n,
                 times.front(), median, times.back(), megapixels / (median / 1000.0));
    const double rays = static_cast<double>(lastFrameRays.total());
    std::fprintf(report,
                 "rays %llu in the last frame (%llu primary, %llu mirror, %llu shadow)  "
                 "%.2f Mray/s at the median  checksum %016llx\n",
                 static_cast<unsigned long long>(lastFrameRays.total()),
                 static_cast<unsigned long long>(lastFrameRays.primary),
                 static_cast<unsigned long long>(lastFrameRays.mirror),
                 static_cast<unsigned long long>(lastFrameRays.shadow),
                 rays / 1e6 / (median / 1000.0),
                 static_cast<unsigned long long>(lastFrameChecksum));
}
