// The box padding against the literal sphere test at the inputs that make its
// rounding largest: centers placed in the band where the discriminant decides,
// for every ray class, from a few units to shadow rays 10^7 long (beyond the
// farthest sphere that the index can hold from any start that the image has).

#include "render/packet/box_padding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "render/literal_row.h"
#include "render/packet/sphere_hierarchy.h"
#include "render/tracer.h"
#include "render/vec3.h"

namespace {

// The roots that the literal test accepts: those of traceRay's sphere test
// beyond the nearest hit distance.
int acceptedRoots(Vec3 center, float radius, Vec3 start, Vec3 dir, float roots[2]) {
    float near = 0.0f, far = 0.0f;
    if (!tracerSteps::intersectSphere(Sphere{center, radius, 0}, start, dir, near, far))
        return 0;
    int count = 0;
    for (const float t : {near, far})
        if (t > kMinHitDistance) roots[count++] = t;
    return count;
}

}  // namespace

// For each accepted root t, the point S + t D (in exact arithmetic) lies within
// the padding of the sphere's box for a ray of limit t; by more than 1 / sqrt(2)
// of it never, since the padding is at least sqrt(2) times the bound; and the
// constructed cases come near that, so that a padding much below its bound
// fails here.
TEST(BoxPadding, HoldsEveryAcceptedRootAtTheWorstPlacements) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const PaddingClass kind : {kPrimaryRays, kNearUnitRays, kUnitRays}) {
        const double classError = kind == kPrimaryRays    ? 0.0
                                  : kind == kNearUnitRays ? kNearUnitDirectionError
                                                          : kUnitDirectionError;
        // The band of accepted centers: about sqrt(r^2 + K q^2) from the line.
        const double band = kind == kPrimaryRays ? 0x1p-24 : classError + 30 * 0x1p-24;
        for (const double along : {10.0, 300.0, 1990.0, 3e4, 1e6, 1e7}) {
            double worst = 0.0;
            for (int i = 0; i < 100000; ++i) {
                const auto coordinate = [&] {
                    return static_cast<float>(unit(rng) * 1000 - 500);
                };
                const Vec3 start{coordinate(), coordinate(), coordinate()};
                Vec3 dir{0.0f, 0.0f, 1.0f};
                if (kind != kPrimaryRays) {
                    // A direction whose squared length, as the kernels compute
                    // it, lies anywhere in its class.
                    const Vec3 unitDir = normalize(Vec3{static_cast<float>(unit(rng) - 0.5),
                                                        static_cast<float>(unit(rng) - 0.5),
                                                        static_cast<float>(unit(rng) - 0.5)});
                    dir = unitDir * static_cast<float>(
                                        std::sqrt(1.0 + classError * (2 * unit(rng) - 1)));
                    if (!(std::fabs(dot(dir, dir) - 1.0f) <= classError)) continue;
                }
                const float radius =
                    unit(rng) < 0.3 ? 0.0f
                                    : static_cast<float>(std::pow(10.0, unit(rng) * 5 - 2));
                const Vec3 across =
                    normalize(std::fabs(dir.z) > 0.5f ? Vec3{0.0f, dir.z, -dir.y}
                                                      : Vec3{dir.y, -dir.x, 0.0f});
                const double offset = std::sqrt(std::max(
                    0.0,
                    double{radius} * radius + band * along * along * (1.2 * unit(rng) - 0.1)));
                const Vec3 center = start + dir * static_cast<float>(along) +
                                    across * static_cast<float>(offset);
                float roots[2];
                const int count = acceptedRoots(center, radius, start, dir, roots);
                for (int r = 0; r < count; ++r) {
                    const double t = roots[r];
                    // The point in double: t * D is exact there, the sum off by
                    // 2^-53 of itself.
                    const double x = start.x + t * dir.x - center.x;
                    const double y = start.y + t * dir.y - center.y;
                    const double z = start.z + t * dir.z - center.z;
                    const double excess = std::sqrt(x * x + y * y + z * z) - radius;
                    const double largestCoordinate =
                        std::max(
                            {std::fabs(center.x), std::fabs(center.y), std::fabs(center.z)}) +
                        radius;
                    const double pad = boxPadding(kind, radius, radius, largestCoordinate) +
                                       double{paddingGrowth(kind)} *
                                           std::max(0.0, t - double{kMaxHitDistance});
                    ASSERT_LE(excess, pad) << "class " << kind << ", t = " << t;
                    worst = std::max(worst, excess / pad);
                }
            }
            EXPECT_LT(worst, std::sqrt(0.5)) << "class " << kind << ", " << along << " along";
            // Below the nearest-hit limit the padding is that of a ray of 2000;
            // from there on these placements reach 0.49 (primary rays) to 0.68
            // (the loosest class) of it.
            if (along >= 1990.0) {
                EXPECT_GT(worst, 0.45) << "class " << kind << ", " << along << " along";
            }
        }
    }
}

// An accepted root lies no farther along the ray than kShadowReachScale q + 2r,
// q = |C - S|, which bounds a shadow ray's limit by the size of the index. The
// far root of a ray through the center comes to q + r, so neither the scale nor
// the 2r can shrink much.
TEST(BoxPadding, ShadowReachHoldsEveryAcceptedRoot) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double tightest = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const auto coordinate = [&] { return static_cast<float>(unit(rng) * 2000 - 1000); };
        const Vec3 start{coordinate(), coordinate(), coordinate()};
        const Vec3 dir = normalize(Vec3{static_cast<float>(unit(rng) - 0.5),
                                        static_cast<float>(unit(rng) - 0.5),
                                        static_cast<float>(unit(rng) - 0.5)});
        const float radius =
            i % 3 == 0 ? 0.0f : static_cast<float>(std::pow(10.0, unit(rng) * 6 - 2));
        const float along = static_cast<float>(std::pow(10.0, unit(rng) * 7 - 1));
        const Vec3 across = normalize(Vec3{dir.y, -dir.x, 0.0f});
        const float offset = i % 2 ? 0.0f : static_cast<float>(unit(rng)) * radius;
        const Vec3 center = start + dir * along + across * offset;
        float roots[2];
        const int count = acceptedRoots(center, radius, start, dir, roots);
        const double x = double{center.x} - start.x, y = double{center.y} - start.y,
                     z = double{center.z} - start.z;
        const double q = std::sqrt(x * x + y * y + z * z);
        for (int r = 0; r < count; ++r) {
            ASSERT_LE(roots[r], kShadowReachScale * q + 2.0 * radius) << i;
            tightest = std::max(tightest, roots[r] / (q + radius));
        }
    }
    EXPECT_GT(tightest, 0.999);
}

// A primary ray meets a sphere only where it starts within the sphere's
// footprint, which the index builds from the padding of a box holding that
// sphere alone. Spheres placed in the band where the literal test decides, off
// the ray along x or y (where the footprint's span is the whole margin), near
// the world's origin and near the largest coordinates the index holds: every
// accepted root's start lies in its footprint, by less than 1 / sqrt(2) of its
// padding, and the placements come to about half of it (0.49), so a padding
// much below its bound fails.
TEST(BoxPadding, PrimaryFootprintsHoldEveryAcceptedRootAtTheWorstPlacements) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double base : {0.0, 1048576.0 - 1000.0}) {
        for (const double along : {10.0, 300.0, 1990.0}) {
            std::vector<Sphere> spheres;
            std::vector<Vec3> starts;
            for (int i = 0; i < 20000; ++i) {
                const auto pixel = [&] {
                    return static_cast<float>(base + std::floor(unit(rng) * 1280) * 0.5);
                };
                const Vec3 start{pixel(), pixel(), kCameraPlaneZ};
                const float radius =
                    unit(rng) < 0.3 ? 0.0f
                                    : static_cast<float>(std::pow(10.0, unit(rng) * 4 - 2));
                const double offset = std::sqrt(
                    std::max(0.0, double{radius} * radius +
                                      0x1p-24 * along * along * (1.2 * unit(rng) - 0.1)));
                const float signedOffset = static_cast<float>(i % 4 < 2 ? offset : -offset);
                const Vec3 across = i % 2 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
                spheres.push_back({start + kPrimaryDirection * static_cast<float>(along) +
                                       across * signedOffset,
                                   radius, 0});
                starts.push_back(start);
            }
            SphereHierarchy index;
            buildSphereHierarchy(spheres, index, std::numeric_limits<int>::max());
            ASSERT_TRUE(index.outliers.empty());
            ASSERT_EQ(index.leafSpheres.size(), spheres.size());
            double worst = 0.0;
            int accepted = 0;
            for (size_t k = 0; k < index.leafSpheres.size(); ++k) {
                const int i = index.leafSpheres[k].index;
                const Sphere& s = spheres[i];
                const Vec3 start = starts[i];
                float roots[2];
                const int count =
                    acceptedRoots(s.center, s.size, start, kPrimaryDirection, roots);
                if (count == 0 || !(roots[0] < kMaxHitDistance)) continue;
                ++accepted;
                const PrimaryFootprint& f = index.leafFootprints[k];
                ASSERT_TRUE(f.minX <= start.x && start.x <= f.maxX && f.minY <= start.y &&
                            start.y <= f.maxY)
                    << "sphere " << i << ", " << along << " along, from " << base;
                // How much of the footprint's margin beyond the radius the start used.
                const bool alongX = i % 2 == 1;
                const double off =
                    alongX ? double{start.x} - s.center.x : double{start.y} - s.center.y;
                const double reach =
                    off > 0
                        ? (alongX ? f.maxX - double{s.center.x} : f.maxY - double{s.center.y})
                        : (alongX ? double{s.center.x} - f.minX : double{s.center.y} - f.minY);
                worst = std::max(worst, (std::fabs(off) - s.size) / (reach - s.size));
            }
            EXPECT_GT(accepted, 1000);
            EXPECT_LT(worst, std::sqrt(0.5)) << along << " along, from " << base;
            // Near 2^20 the padding's term for the rounding of box faces (u times
            // the coordinate), which a footprint does not need, widens it: 0.36.
            if (along >= 1990.0) {
                EXPECT_GT(worst, base == 0.0 ? 0.45 : 0.3) << "from " << base;
            }
        }
    }
}

// The padding shrunk for a shorter limit, as the single-ray walks form it in
// float (pad * scale + lift), holds the padding for that limit. First at the
// corners where the bound is tightest: point spheres (the root term linear in
// the limit), a box's largest radius equal to the index's (its scale exact),
// its coordinate equal to the index's (its lift exact), limits from just above
// the least distance (where the lift is nearly all of it) to just below where
// the shrink stops, radii and coordinates from 0 to the index's bound of 2^20;
// then across that space at random.
TEST(BoxPadding, ShrunkForAShorterLimitHoldsThatLimitsPadding) {
    const auto check = [](PaddingClass kind, double least, double largest, double coordinate,
                          double indexRadius, double indexCoordinate, float limit,
                          double& closest) {
        const PaddingShrink shrink = paddingShrink(indexRadius, indexCoordinate);
        const float scale = (limit + shrink.twoLargest) * shrink.inverseSpan * kShrinkRoom;
        if (!(scale < 1.0f)) return true;
        const float pad = boxPadding(kind, least, largest, coordinate);
        const float shrunk = pad * scale + shrink.lift[kind];
        const double wanted = boxPadding(kind, least, largest, coordinate, limit);
        closest = std::max(closest, wanted / shrunk);
        EXPECT_LE(wanted, shrunk) << "class " << kind << ", radii " << least << " to "
                                  << largest << " of " << indexRadius << ", coordinate "
                                  << coordinate << " of " << indexCoordinate << ", limit "
                                  << limit;
        return wanted <= shrunk;
    };
    const double bound = 0x1p20;
    for (const PaddingClass kind : {kPrimaryRays, kNearUnitRays, kUnitRays}) {
        double closest = 0.0;
        for (const double indexRadius : {0.0, 1e-3, 1.0, 1e3, bound})
            for (const double indexCoordinate : {0.0, 1.0, bound})
                for (const double largest : {0.0, indexRadius})
                    for (const double least : {0.0, largest})
                        for (const float limit :
                             {std::nextafter(kMinHitDistance, 1.0f), 1.0f, 128.0f, 1999.0f,
                              std::nextafter(kMaxHitDistance, 0.0f)})
                            ASSERT_TRUE(check(kind, least, largest, indexCoordinate,
                                              indexRadius, indexCoordinate, limit, closest));
        std::mt19937 rng(29);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 200000; ++i) {
            const double indexRadius = std::pow(10.0, unit(rng) * 9.3 - 3);
            const double largest = indexRadius * (i % 3 == 0 ? 1.0 : unit(rng));
            const double least = i % 4 == 0 ? 0.0 : largest * unit(rng);
            const double indexCoordinate = std::ldexp(unit(rng), 20);
            const double coordinate = indexCoordinate * (i % 2 == 0 ? 1.0 : unit(rng));
            const float limit = static_cast<float>(
                i % 5 == 0 ? 0.1 + unit(rng) : std::pow(2000.0, unit(rng)));
            ASSERT_TRUE(check(kind, least, largest, coordinate, indexRadius, indexCoordinate,
                              limit, closest));
        }
        // The bound is not much looser than it needs to be.
        EXPECT_GT(closest, 0.9) << "class " << kind;
    }
}
