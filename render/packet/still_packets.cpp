#include "render/packet/still_packets.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// v rounded up to a float (NaN stays NaN).
float floatAbove(double v) {
    const float f = static_cast<float>(v);
    return static_cast<double>(f) >= v ? f
                                       : std::nextafter(f, std::numeric_limits<float>::infinity());
}

// v rounded down to a float.
float floatBelow(double v) {
    const float f = static_cast<float>(v);
    return static_cast<double>(f) <= v
               ? f
               : std::nextafter(f, -std::numeric_limits<float>::infinity());
}

// E of foldSphereMargins: |D . D - 1| at most for the class's directions.
double classError(PaddingClass kind) {
    constexpr double u = 0x1p-24;
    return kind == kPrimaryRays    ? 0.0
           : kind == kNearUnitRays ? kNearUnitDirectionError + 3.02 * u
                                   : kUnitDirectionError + 3.02 * u;
}

SphereMarginBound marginBound(PaddingClass kind, double radius) {
    constexpr double u = 0x1p-24;
    constexpr double room = 1 + 0x1p-48;  // for the double rounding of the terms
    const double e = classError(kind);
    const RootReach reach = rootReach(kind, radius);
    return {reach.perDistance,
            reach.perSquaredDistance,
            // Twice the slope of the computed distance's error.
            floatAbove((double{reach.linear} + 2 * (6.1 * u + 1.02 * e)) * room),
            floatAbove((double{reach.constant} + radius) * room),
            floatBelow((1 - 4 * u) * radius * radius / room),
            floatAbove(2 * (e + 10.1 * u) * (1 + 3 * u) * room),
            floatBelow(1 / (1 + e) / room),
            floatAbove(((1 + 5.2 * u) * radius + 0.1 * (1 + 2 * u)) * room),
            floatAbove((16.4 * u * (1 + e) + 2 * std::sqrt(e + 10.2 * u) * (1 + 2 * u)) * room),
            floatAbove(16.4 * u * (1 + e) * room)};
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

StillMargins prepareStillMargins(StillPackets& still, const Scene& scene, bool keep,
                                 size_t packets) {
    const int spheres = static_cast<int>(scene.spheres.size());
    if (spheres > kMarginSpheres) return StillMargins{nullptr, nullptr, nullptr, nullptr, 0, 0};
    // A frame that does not keep starts its margins anew, as one that wraps
    // the frame count around does.
    if (!keep || still.frame >= kMarginsResting - kMarginFrames - kMarginsRest) {
        still.frame = 0;
        still.marginFrames.assign(packets, 0);
        still.margins.resize(packets * spheres);
        still.centers.assign(size_t{kMarginFrames} * spheres, Vec3{});
        still.moved.resize(size_t{kMarginFrames} * spheres);
        still.bounds.resize(size_t{kPaddingClasses} * spheres);
    }
    ++still.frame;
    Vec3* const now = still.centers.data() + (still.frame % kMarginFrames) * spheres;
    for (int i = 0; i < spheres; ++i) now[i] = scene.spheres[i].center;
    // How far each center lies from where it was, in double (the differences of
    // floats, their squares and sums each within 2^-53 of themselves), then
    // rounded up by more than their error.
    for (int f = 0; f < kMarginFrames; ++f)
        for (int i = 0; i < spheres; ++i) {
            const Vec3 then = still.centers[f * spheres + i];
            const double dx = double{now[i].x} - then.x, dy = double{now[i].y} - then.y,
                         dz = double{now[i].z} - then.z;
            still.moved[f * spheres + i] =
                floatAbove(std::sqrt(dx * dx + dy * dy + dz * dz) * (1 + 0x1p-48));
        }
    for (int i = 0; i < spheres; ++i) {
        const double radius = std::fabs(double{scene.spheres[i].size});
        for (int kind = 0; kind < kPaddingClasses; ++kind)
            still.bounds[i * kPaddingClasses + kind] =
                marginBound(static_cast<PaddingClass>(kind), radius);
    }
    return StillMargins{still.margins.data(), still.marginFrames.data(), still.moved.data(),
                        still.bounds.data(), still.frame, spheres};
}
