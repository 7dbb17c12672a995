/*
 * Rounds double boxes outward to float with their paddings, and cuts ranges of sphere indices in
 * two. Both splits permute order[begin, end) in place and leave the spheres untouched. costSplit
 * bins the centers, prices the bin boundaries with two opposite sweeps and partitions at the
 * cheapest; where it finds none, it hands the range to medianSplit.
 */
#include "render/packet/build_box.h"

#include <algorithm>

float floatBelow(double v) {
    const float f = static_cast<float>(v);
    // The cast may round to either side of v, so a result on the wrong side moves by one float
    // step.
    return f <= v ? f : std::nextafter(f, -std::numeric_limits<float>::infinity());
}

float floatAbove(double v) {
    const float f = static_cast<float>(v);
    return f >= v ? f : std::nextafter(f, std::numeric_limits<float>::infinity());
}

PaddedBox BuildBox::padded(double leastRadius, double largestRadius) const {
    PaddedBox box;
    double largestCoordinate = 0.0;
    for (int a = 0; a < 3; ++a) {
        box.min[a] = floatBelow(min[a]);
        box.max[a] = floatAbove(max[a]);
        largestCoordinate = std::max(
            {largestCoordinate, std::fabs(double{box.min[a]}), std::fabs(double{box.max[a]})});
    }
    // Needs the loop finished: the padding depends on the largest coordinate over all three axes.
    for (int c = 0; c < kPaddingClasses; ++c)
        box.pad[c] = boxPadding(static_cast<PaddingClass>(c), leastRadius, largestRadius,
                                largestCoordinate);
    return box;
}

int medianSplit(const std::vector<Sphere>& spheres, std::vector<int32_t>& order, int begin,
                int end, int axis) {
    const auto center = [&](int32_t s) {
        const Vec3& c = spheres[s].center;
        return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    };
    // For begin 4 and end 9 this is 6: two spheres below, three above.
    const int middle = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                     [&](int32_t a, int32_t b) {
                         const float ca = center(a), cb = center(b);
                         // The index breaks ties, so equal centers still have one strict order and
                         // the same spheres land in each half.
                         return ca < cb || (ca == cb && a < b);
                     });
    return middle;
}

namespace {

constexpr int kMostBins = 32;

double centerOn(const std::vector<Sphere>& spheres, int32_t sphere, int axis) {
    const Vec3& c = spheres[sphere].center;
    return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
}

int binOf(double c, double lo, double extent, int bins) {
    // The largest center gives exactly `bins`, which the clamp below puts into the last bin.
    const int b = static_cast<int>((c - lo) / extent * bins);
    return std::min(std::max(b, 0), bins - 1);
}

// The tests of `count` spheres, `perTest` at once.
int testsOf(int count, int perTest) { return (count + perTest - 1) / perTest; }

}  // namespace

Split costSplit(const std::vector<Sphere>& spheres, std::vector<int32_t>& order, int begin,
              int end, const BuildBox& centers, int spheresPerTest, int bins) {
    bins = std::min(std::max(bins, 2), kMostBins);
    double bestCost = std::numeric_limits<double>::infinity();
    int bestAxis = -1, bestBin = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = centers.min[axis], extent = centers.max[axis] - lo;
        // A flat axis would divide by zero in binOf; the negated test also skips a NaN extent.
        if (!(extent > 0.0)) continue;
        BuildBox binBox[kMostBins];
        int binCount[kMostBins] = {};
        for (int i = begin; i < end; ++i) {
            const int b = binOf(centerOn(spheres, order[i], axis), lo, extent, bins);
            binBox[b].grow(BuildBox::ofSphere(spheres[order[i]]));
            ++binCount[b];
        }
        // Areas and counts below each boundary, then above it.
        double belowArea[kMostBins];
        int belowCount[kMostBins];
        BuildBox running;
        int count = 0;
        for (int b = 0; b < bins - 1; ++b) {
            running.grow(binBox[b]);
            count += binCount[b];
            belowArea[b] = running.area();
            belowCount[b] = count;
        }
        // Boundary b has bins 0 to b - 1 below it, already summed at b - 1, and bins b and up in
        // `running`.
        running = BuildBox{};
        count = 0;
        for (int b = bins - 1; b > 0; --b) {
            running.grow(binBox[b]);
            count += binCount[b];
            // A cut with an empty side would not shrink the range.
            if (belowCount[b - 1] == 0 || count == 0) continue;
            const double cost = belowArea[b - 1] * testsOf(belowCount[b - 1], spheresPerTest) +
                                running.area() * testsOf(count, spheresPerTest);
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = axis;
                bestBin = b;
            }
        }
    }
    if (bestAxis < 0) {
        const int axis = centers.widestAxis();
        return {medianSplit(spheres, order, begin, end, axis), axis};
    }
    // Same lo, extent and bins as in the pricing, so each sphere falls into the bin it was counted
    // in and both parts are nonempty.
    const double lo = centers.min[bestAxis], extent = centers.max[bestAxis] - lo;
    const auto upper = std::stable_partition(
        order.begin() + begin, order.begin() + end, [&](int32_t s) {
            return binOf(centerOn(spheres, s, bestAxis), lo, extent, bins) < bestBin;
        });
    return {static_cast<int>(upper - order.begin()), bestAxis};
}
