#include "render/packet/sphere_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "math/dcheck.h"
#include "render/packet/box_padding.h"
#include "render/packet/build_box.h"

namespace {

// Coordinates and sizes up to this magnitude keep every ray start, offset and
// product of the sphere test far from overflow.
constexpr float kBoundedCoordinate = 0x1p20f;

bool isBounded(float v) { return std::fabs(v) <= kBoundedCoordinate; }  // false for NaN

constexpr int kLeafSpheres = 12;
// Below this depth splits follow the surface-area cost; from it on they halve
// the spheres, so that no distribution of centers makes the tree deeper than
// the walks' stacks hold (kBinaryStackSize).
constexpr int kCostSplitDepth = 32;

// Every accepted root of a primary ray lies within the sphere's box widened by
// the padding of a box that holds this sphere alone, and the ray's x and y are
// those of the root's point. The sums in double are off by less than 2^-31
// (coordinates below 2^21), far inside the padding's margin (twice every term,
// and 2^-20 more).
PrimaryFootprint primaryFootprint(const Sphere& s) {
    const double r = std::fabs(static_cast<double>(s.size));
    const double x = s.center.x, y = s.center.y, z = s.center.z;
    const double largest = std::max({std::fabs(x), std::fabs(y), std::fabs(z)}) + r;
    const double reach = r + boxPadding(kPrimaryRays, r, r, largest);
    return {floatBelow(x - reach), floatAbove(x + reach), floatBelow(y - reach),
            floatAbove(y + reach)};
}

struct HierarchyBuilder {
    const std::vector<Sphere>& spheres;
    SphereHierarchy& hierarchy;
    size_t leaves = 0;

    float center(int sphere, int axis) const {
        const Vec3& c = spheres[sphere].center;
        return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    }

    // Builds the subtree over buildOrder[begin, end) at `depth` below the root,
    // depth first; returns its node.
    int build(int begin, int end, int depth) {
        ORBSHADE_DCHECK(depth < kBinaryStackSize - 1);
        const int nodeIndex = static_cast<int>(hierarchy.nodes.size());
        hierarchy.nodes.push_back({});
        BuildBox box, centers;
        float radius = 0.0f;
        float leastRadius = std::numeric_limits<float>::infinity();
        for (int i = begin; i < end; ++i) {
            const int s = hierarchy.buildOrder[i];
            radius = std::max(radius, std::fabs(spheres[s].size));
            leastRadius = std::min(leastRadius, std::fabs(spheres[s].size));
            const BuildBox b = BuildBox::ofSphere(spheres[s]);
            box.grow(b.min, b.max);
            const double c[3] = {center(s, 0), center(s, 1), center(s, 2)};
            centers.grow(c, c);
        }
        const PaddedBox padded = box.padded(leastRadius, radius);
        BvhNode node{};
        node.minX = padded.min[0], node.minY = padded.min[1], node.minZ = padded.min[2];
        node.maxX = padded.max[0], node.maxY = padded.max[1], node.maxZ = padded.max[2];
        for (int c = 0; c < kPaddingClasses; ++c) node.pad[c] = padded.pad[c];
        if (end - begin <= kLeafSpheres) {
            node.first = static_cast<int32_t>(hierarchy.leafSpheres.size());
            node.count = end - begin;
            ++leaves;
            for (int i = begin; i < end; ++i) {
                const int s = hierarchy.buildOrder[i];
                const Sphere& sphere = spheres[s];
                hierarchy.leafSpheres.push_back({sphere.center.x, sphere.center.y,
                                                 sphere.center.z, sphere.size * sphere.size,
                                                 s});
                hierarchy.leafFootprints.push_back(primaryFootprint(sphere));
            }
            hierarchy.nodes[nodeIndex] = node;
            return nodeIndex;
        }
        const int widest = centers.widestAxis();
        const Split split =
            depth < kCostSplitDepth
                ? costSplit(spheres, hierarchy.buildOrder, begin, end, centers)
                : Split{medianSplit(spheres, hierarchy.buildOrder, begin, end, widest), widest};
        const int middle = split.middle, axis = split.axis;
        build(begin, middle, depth + 1);
        node.first = build(middle, end, depth + 1);
        node.count = 0;
        node.splitAxis = axis;
        hierarchy.nodes[nodeIndex] = node;
        return nodeIndex;
    }
};

// The hierarchy depends on the spheres alone; a frame whose spheres are the
// same, byte for byte, as those it was built from keeps it.
bool sameSpheres(const std::vector<Sphere>& a, const std::vector<Sphere>& b) {
    static_assert(sizeof(Sphere) == 5 * 4, "Sphere holds no padding bytes");
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(Sphere)) == 0;
}

// A sphere whose center and size are finite and of moderate size: the
// hierarchy's error bound holds for it.
bool boundedSphere(const Sphere& s) {
    return isBounded(s.center.x) && isBounded(s.center.y) && isBounded(s.center.z) &&
           isBounded(s.size);
}

void clearHierarchy(SphereHierarchy& hierarchy) {
    hierarchy.nodes.clear();
    hierarchy.leafSpheres.clear();
    hierarchy.leafFootprints.clear();
    hierarchy.outliers.clear();
    hierarchy.indexedSpheres.clear();
    hierarchy.wide.nodes.clear();
    hierarchy.wide.blocks.clear();
}

}  // namespace

void buildSphereHierarchy(const std::vector<Sphere>& spheres, SphereHierarchy& hierarchy,
                          int spheresForSingleRays) {
    const int count = static_cast<int>(spheres.size());
    if (count < kSpheresForHierarchy) return clearHierarchy(hierarchy);
    // Kept, or kept away, while the spheres stay as they were.
    if (!hierarchy.indexedSpheres.empty() && sameSpheres(hierarchy.indexedSpheres, spheres) &&
        hierarchy.spheresForSingleRays == spheresForSingleRays)
        return;
    clearHierarchy(hierarchy);
    hierarchy.indexedSpheres = spheres;
    hierarchy.spheresForSingleRays = spheresForSingleRays;
    hierarchy.buildOrder.clear();
    hierarchy.largestRadius = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Sphere& s = spheres[i];
        if (boundedSphere(s)) {
            hierarchy.buildOrder.push_back(i);
            hierarchy.largestRadius = std::max(hierarchy.largestRadius, std::fabs(s.size));
        } else {
            hierarchy.outliers.push_back(
                {s.center.x, s.center.y, s.center.z, s.size * s.size, i});
        }
    }
    const int indexed = static_cast<int>(hierarchy.buildOrder.size());
    if (indexed < kSpheresForHierarchy) {
        hierarchy.outliers.clear();  // all spheres in order, no index
        return;
    }
    buildWideHierarchy(spheres, hierarchy.buildOrder, spheresForSingleRays, hierarchy.wide);
    HierarchyBuilder builder{spheres, hierarchy};
    builder.build(0, indexed, 0);
    // A binary tree, one inner node fewer than leaves, with each sphere in one leaf.
    ORBSHADE_DCHECK(hierarchy.nodes.size() == 2 * builder.leaves - 1);
    ORBSHADE_DCHECK(hierarchy.leafSpheres.size() == static_cast<size_t>(indexed));
}
