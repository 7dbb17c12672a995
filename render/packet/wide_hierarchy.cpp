#include "render/packet/wide_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/dcheck.h"
#include "render/packet/build_box.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kBins = 16;
// Below this depth splits follow the surface-area cost; from it on they halve
// the spheres, so that no distribution of centers makes the tree deeper than
// kWideDepthLimit.
constexpr int kCostSplitDepth = 32;

// A node of the binary tree that the wide one is collapsed from: children
// left and right, or (left < 0) the spheres order[begin, end).
struct BinaryNode {
    BuildBox box;
    double leastRadius, largestRadius;
    int left = -1, right = -1;
    int begin = 0, end = 0;
};

struct WideBuilder {
    const std::vector<Sphere>& spheres;
    std::vector<int32_t> order;
    std::vector<BinaryNode> binary;
    WideHierarchy& wide;

    double center(int32_t sphere, int axis) const {
        const Vec3& c = spheres[sphere].center;
        return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    }

    // The split of order[begin, end) of least surface-area cost over 16 bins of
    // centers on each axis; returns the first sphere of the upper part, after
    // partitioning, or the middle when no bin boundary separates the centers.
    int costSplit(int begin, int end, const BuildBox& centers) {
        double bestCost = kInfinity;
        int bestAxis = -1, bestBin = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double lo = centers.min[axis], extent = centers.max[axis] - lo;
            if (!(extent > 0.0)) continue;
            BuildBox binBox[kBins];
            int binCount[kBins] = {};
            for (int i = begin; i < end; ++i) {
                const int b = binOf(center(order[i], axis), lo, extent);
                binBox[b].grow(BuildBox::ofSphere(spheres[order[i]]));
                ++binCount[b];
            }
            // Areas and counts below each boundary, then above it.
            double belowArea[kBins];
            int belowCount[kBins];
            BuildBox running;
            int count = 0;
            for (int b = 0; b < kBins - 1; ++b) {
                running.grow(binBox[b]);
                count += binCount[b];
                belowArea[b] = running.area();
                belowCount[b] = count;
            }
            running = BuildBox{};
            count = 0;
            for (int b = kBins - 1; b > 0; --b) {
                running.grow(binBox[b]);
                count += binCount[b];
                if (belowCount[b - 1] == 0 || count == 0) continue;
                const double cost =
                    belowArea[b - 1] * belowCount[b - 1] + running.area() * count;
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestBin = b;
                }
            }
        }
        if (bestAxis < 0) return medianSplit(spheres, order, begin, end, centers.widestAxis());
        const double lo = centers.min[bestAxis], extent = centers.max[bestAxis] - lo;
        const auto upper = std::stable_partition(
            order.begin() + begin, order.begin() + end,
            [&](int32_t s) { return binOf(center(s, bestAxis), lo, extent) < bestBin; });
        return static_cast<int>(upper - order.begin());
    }

    static int binOf(double c, double lo, double extent) {
        const int b = static_cast<int>((c - lo) / extent * kBins);
        return std::min(std::max(b, 0), kBins - 1);
    }

    int buildBinary(int begin, int end, int depth) {
        ORBSHADE_DCHECK(depth < kWideDepthLimit);
        const int index = static_cast<int>(binary.size());
        binary.push_back({});
        BinaryNode node;
        BuildBox centers;
        node.leastRadius = kInfinity;
        node.largestRadius = 0.0;
        for (int i = begin; i < end; ++i) {
            const int32_t s = order[i];
            node.box.grow(BuildBox::ofSphere(spheres[s]));
            const double c[3] = {center(s, 0), center(s, 1), center(s, 2)};
            centers.grow(c, c);
            const double r = std::fabs(static_cast<double>(spheres[s].size));
            node.leastRadius = std::min(node.leastRadius, r);
            node.largestRadius = std::max(node.largestRadius, r);
        }
        node.begin = begin;
        node.end = end;
        if (end - begin > kWideArity) {
            const int middle =
                depth < kCostSplitDepth
                    ? costSplit(begin, end, centers)
                    : medianSplit(spheres, order, begin, end, centers.widestAxis());
            node.left = buildBinary(begin, middle, depth + 1);
            node.right = buildBinary(middle, end, depth + 1);
        }
        binary[index] = node;
        return index;
    }

    int addBlock(const BinaryNode& leaf) {
        SphereBlock block{};
        for (int k = 0; k < kWideArity; ++k) {
            block.radiusSquared[k] = -std::numeric_limits<float>::infinity();
            block.index[k] = -1;
        }
        for (int i = leaf.begin; i < leaf.end; ++i) {
            const int k = i - leaf.begin;
            const Sphere& s = spheres[order[i]];
            block.x[k] = s.center.x;
            block.y[k] = s.center.y;
            block.z[k] = s.center.z;
            block.radiusSquared[k] = s.size * s.size;  // as the literal test forms it
            block.index[k] = order[i];
        }
        wide.blocks.push_back(block);
        return static_cast<int>(wide.blocks.size()) - 1;
    }

    // The wide node over the binary subtree `root`: its children, opened from
    // the one of largest area down until there are eight or only leaves.
    int buildWide(int root) {
        const int index = static_cast<int>(wide.nodes.size());
        wide.nodes.push_back({});
        int children[kWideArity];
        int count = 0;
        if (binary[root].left < 0) {
            children[count++] = root;
        } else {
            children[count++] = binary[root].left;
            children[count++] = binary[root].right;
        }
        while (count < kWideArity) {
            int widest = -1;
            for (int k = 0; k < count; ++k)
                if (binary[children[k]].left >= 0 &&
                    (widest < 0 ||
                     binary[children[k]].box.area() > binary[children[widest]].box.area()))
                    widest = k;
            if (widest < 0) break;
            const BinaryNode& opened = binary[children[widest]];
            children[widest] = opened.left;
            children[count++] = opened.right;
        }
        WideNode node{};
        node.count = count;
        for (int k = 0; k < count; ++k) {
            const BinaryNode& c = binary[children[k]];
            setChildBox(node, k, c);
            node.child[k] = c.left < 0 ? ~addBlock(c) : buildWide(children[k]);
        }
        wide.nodes[index] = node;
        return index;
    }

    static void setChildBox(WideNode& node, int k, const BinaryNode& c) {
        const PaddedBox box = c.box.padded(c.leastRadius, c.largestRadius);
        node.minX[k] = box.min[0], node.minY[k] = box.min[1], node.minZ[k] = box.min[2];
        node.maxX[k] = box.max[0], node.maxY[k] = box.max[1], node.maxZ[k] = box.max[2];
        for (int p = 0; p < kPaddingClasses; ++p) node.pad[p][k] = box.pad[p];
    }
};

}  // namespace

void buildWideHierarchy(const std::vector<Sphere>& spheres, const std::vector<int32_t>& order,
                        int spheresForSingleRays, WideHierarchy& hierarchy) {
    hierarchy.nodes.clear();
    hierarchy.blocks.clear();
    if (static_cast<int>(order.size()) < spheresForSingleRays) return;
    WideBuilder builder{spheres, order, {}, hierarchy};
    builder.binary.reserve(2 * order.size() / kWideArity + 1);
    const int root = builder.buildBinary(0, static_cast<int>(order.size()), 0);
    builder.buildWide(root);
}
