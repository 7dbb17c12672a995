#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/packet/box_padding.h"
#include "render/scene.h"

// The float nearest to v on the side away from the box's inside: never above
// v, or never below it.
float floatBelow(double v);
float floatAbove(double v);

// A box of the index as the kernels read it: the double box rounded outward,
// so that it holds it, with its padding for each PaddingClass.
struct PaddedBox {
    float min[3], max[3];
    float pad[kPaddingClasses];
};

// A box in double precision, as the sphere index builders grow it over their
// spheres before rounding it outward to float. Empty: min above max.
struct BuildBox {
    double min[3] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double max[3] = {-std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};

    void grow(const double lo[3], const double hi[3]) {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], lo[a]);
            max[a] = std::max(max[a], hi[a]);
        }
    }
    void grow(const BuildBox& b) { grow(b.min, b.max); }

    // The box of a sphere: its center +- |size|.
    static BuildBox ofSphere(const Sphere& s) {
        const double reach = std::fabs(static_cast<double>(s.size));
        const double lo[3] = {s.center.x - reach, s.center.y - reach, s.center.z - reach};
        const double hi[3] = {s.center.x + reach, s.center.y + reach, s.center.z + reach};
        BuildBox box;
        box.grow(lo, hi);
        return box;
    }

    // Rounded outward, and padded for spheres of radius in [leastRadius,
    // largestRadius] (box_padding.h), from the largest coordinate of its
    // float corners.
    PaddedBox padded(double leastRadius, double largestRadius) const;

    // The axis along which it is widest, the first of equals.
    int widestAxis() const {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (max[a] - min[a] > max[axis] - min[axis]) axis = a;
        return axis;
    }

    // Its surface area, 0 for an empty box.
    double area() const {
        if (min[0] > max[0]) return 0.0;
        const double dx = max[0] - min[0], dy = max[1] - min[1], dz = max[2] - min[2];
        return 2.0 * (dx * dy + dy * dz + dz * dx);
    }
};

// Halves order[begin, end) at the median of the spheres' centers along `axis`
// (ties by sphere index); returns the first position of the upper half.
int medianSplit(const std::vector<Sphere>& spheres, std::vector<int32_t>& order, int begin,
                int end, int axis);

// Where a builder cut order[begin, end): the first position of the upper part,
// and the axis along which its centers lie above the lower part's.
struct Split {
    int middle;
    int axis;
};

// Splits order[begin, end) where the surface-area cost is least over `bins`
// bins (at most 32) of the centers (`centers`: their box) on each axis: the
// sum, over both parts, of the area of the part's box times the tests that a
// ray meeting it makes of its spheres, `spheresPerTest` at once (1 for the
// binary index's leaves; the wide index's blocks test eight). Where no bin
// boundary separates the centers, the median split along the widest axis.
Split costSplit(const std::vector<Sphere>& spheres, std::vector<int32_t>& order, int begin,
              int end, const BuildBox& centers, int spheresPerTest = 1, int bins = 16);
