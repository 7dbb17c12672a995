#pragma once

#include <cstring>

#include "render/scene.h"

// Whether two scenes hold the same size and the same records, byte for byte:
// what two loads of one text must give, since the renderer's bytes follow them.
inline bool sameScene(const Scene& a, const Scene& b) {
    const auto same = [](const auto& x, const auto& y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
    };
    return a.width == b.width && a.height == b.height && same(a.materials, b.materials) &&
           same(a.spheres, b.spheres) && same(a.lights, b.lights) && same(a.planes, b.planes);
}
