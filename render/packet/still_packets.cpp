#include "render/packet/still_packets.h"

#include <cstring>

namespace {

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

bool onlySpheresMoved(const Scene& last, const Scene& next) {
    static_assert(sizeof(Material) == 8 * 4 && sizeof(Light) == 6 * 4 &&
                      sizeof(Plane) == 7 * 4 && sizeof(Sphere) == 5 * 4,
                  "scene records hold no padding bytes");
    if (!sameBits(last.materials, next.materials) || !sameBits(last.lights, next.lights) ||
        !sameBits(last.planes, next.planes) || last.spheres.size() != next.spheres.size())
        return false;
    bool moved = false;
    for (size_t i = 0; i < next.spheres.size(); ++i) {
        const Sphere& a = last.spheres[i];
        const Sphere& b = next.spheres[i];
        if (std::memcmp(&a.size, &b.size, sizeof a.size) != 0 || a.materialId != b.materialId)
            return false;
        moved = moved || std::memcmp(&a.center, &b.center, sizeof a.center) != 0;
    }
    return moved;
}
