#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/scene.h"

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

    // Its surface area, 0 for an empty box.
    double area() const {
        if (min[0] > max[0]) return 0.0;
        const double dx = max[0] - min[0], dy = max[1] - min[1], dz = max[2] - min[2];
        return 2.0 * (dx * dy + dy * dz + dz * dx);
    }
};
