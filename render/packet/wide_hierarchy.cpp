#include "render/packet/wide_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "math/dcheck.h"
#include "render/packet/build_box.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Below this depth splits follow the surface-area cost; from it on they halve
// the spheres, so that no distribution of centers makes the tree deeper than
// kWideDepthLimit.
constexpr int kCostSplitDepth = 32;
// The cost of meeting a ray with one wide node's eight boxes and with one
// block's eight spheres, in the cut of the wide tree (cutWide): about the same
// work, and measured as good as other ratios on the benchmark's scenes.
constexpr double kNodeCost = 1.0;
constexpr double kBlockCost = 1.0;

// The bins of the binary splits that the wide tree is cut from, each split
// costed by the blocks of eight that its parts fill: against 16 bins and a
// cost per sphere, blocks hold 7.8 spheres on average instead of 5.8, and
// rays visit 5 % to 9 % fewer nodes on the benchmark's dense scenes.
constexpr int kWideBins = 32;

// A node of the binary tree that the wide one is collapsed from: children
// left and right, or (left < 0) the spheres order[begin, end).
struct BinaryNode {
    BuildBox box;
    double leastRadius, largestRadius;
    // Inner nodes keep their begin and end as well, so the sign of left, not the range, tells a
    // leaf.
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
                    ? costSplit(spheres, order, begin, end, centers, kWideArity,
                                kWideBins)
                          .middle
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

    // How the wide tree is cut from the binary one: for every binary node, the
    // least cost of holding its subtree in at most i slots of a wide node
    // (i = 1 .. 8), and how that cost is reached. The cost of a tree is the sum,
    // over its wide nodes and sphere blocks, of each box's area times the cost
    // of testing a ray against it (one node's eight boxes, or one block's eight
    // spheres), which is the expected work of a ray that meets the root at
    // random. A slot holds a block (a subtree of at most eight spheres) or a
    // wide node; a wide node holds its subtree's two halves spread over its
    // eight slots.
    struct Cut {
        double slots[kWideArity + 1];  // [i]: the least cost within i slots
        int8_t leftSlots[kWideArity + 1];  // [i]: slots given to the left half; 0: one slot
        int8_t nodeLeft = 0;  // as a wide node: the slots of its eight given to the left half
        bool block = false;   // as one slot: a block, else a wide node
    };
    std::vector<Cut> cuts;

    void cutWide() {
        cuts.assign(binary.size(), Cut{});
        // Children follow their parents, so the reverse order visits them first.
        for (int n = static_cast<int>(binary.size()) - 1; n >= 0; --n) {
            const BinaryNode& b = binary[n];
            Cut& cut = cuts[n];
            const double area = b.box.area();
            const double asBlock = b.end - b.begin <= kWideArity ? area * kBlockCost : kInfinity;
            double split[kWideArity + 1];
            int8_t splitLeft[kWideArity + 1];
            for (int i = 0; i <= kWideArity; ++i) split[i] = kInfinity, splitLeft[i] = 0;
            if (b.left >= 0) {
                const Cut& l = cuts[b.left];
                const Cut& r = cuts[b.right];
                for (int i = 2; i <= kWideArity; ++i)
                    for (int k = 1; k < i; ++k) {
                        const double c = l.slots[k] + r.slots[i - k];
                        if (c < split[i]) split[i] = c, splitLeft[i] = static_cast<int8_t>(k);
                    }
            }
            const double asNode = area * kNodeCost + split[kWideArity];
            cut.nodeLeft = splitLeft[kWideArity];
            cut.block = asBlock <= asNode;
            const double one = cut.block ? asBlock : asNode;
            cut.slots[0] = kInfinity;
            cut.leftSlots[0] = 0;
            for (int i = 1; i <= kWideArity; ++i) {
                const bool spread = split[i] < one;
                cut.slots[i] = spread ? split[i] : one;
                cut.leftSlots[i] = spread ? splitLeft[i] : 0;
            }
        }
    }

    // The slots of binary node n within `slots` slots, as its cut chose.
    void gatherSlots(int n, int slots, int* children, int& count) const {
        const int left = cuts[n].leftSlots[slots];
        if (left == 0) {
            children[count++] = n;
            return;
        }
        gatherSlots(binary[n].left, left, children, count);
        gatherSlots(binary[n].right, slots - left, children, count);
    }

    // The wide node over the binary subtree `root`: its two halves in the
    // slots that cutWide chose (the root alone where it is a leaf).
    int buildWide(int root) {
        const int index = static_cast<int>(wide.nodes.size());
        wide.nodes.push_back({});
        int children[kWideArity];
        int count = 0;
        const BinaryNode& r = binary[root];
        if (r.left < 0) {
            children[count++] = root;
        } else {
            const int left = cuts[root].nodeLeft;
            gatherSlots(r.left, left, children, count);
            gatherSlots(r.right, kWideArity - left, children, count);
        }
        WideNode node{};
        node.count = count;
        for (int k = 0; k < count; ++k) {
            const BinaryNode& c = binary[children[k]];
            setChildBox(node, k, c);
            node.child[k] = cuts[children[k]].block ? ~addBlock(c) : buildWide(children[k]);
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
    WideBuilder builder{spheres, order, {}, hierarchy, {}};
    builder.binary.reserve(2 * order.size() / kWideArity + 1);
    const int root = builder.buildBinary(0, static_cast<int>(order.size()), 0);
    builder.cutWide();
    builder.buildWide(root);
}
