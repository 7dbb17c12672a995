#pragma once

// The spheres that the primary rays of one image row can meet, from the
// spheres' primary footprints (sphere_hierarchy.h), and those of them that the
// row's current packet can meet.
//
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include "math/dcheck.h"
#include "render/packet/box_padding.h"
#include "render/packet/scene_view.h"
#include "render/packet/sphere_hierarchy.h"

namespace {

// The spheres of the index whose footprints meet an image row, by the left
// ends of their footprints, and those of them that meet the current packet.
// A row with more than kRowCandidates of them walks the index instead.
constexpr int kRowCandidates = 1024;
struct RowCandidates {
    struct Entry {
        float left, right;
        LeafSphere sphere;
    };
    int count = 0;  // -1: too many
    Entry row[kRowCandidates];
    int next = 0;  // the first entry not yet taken into the packet's
    int packetCount = 0;
    float packetRight[kRowCandidates];
    LeafSphere packet[kRowCandidates];
};

// The spheres whose footprints meet x in [left, right] and y in [top, bottom].
// A node is passed over where its box, widened by its padding for primary rays
// and by 1 more, misses that span: it holds its spheres' boxes, each sphere's
// footprint lies within its box widened by the padding of a box holding that
// sphere alone, which is at most the node's (the padding grows with the
// largest radius and coordinate and shrinks with the least radius), and the 1
// covers the float rounding of the widened faces (coordinates below 2^21).
inline void collectRowCandidates(const SceneView& s, float left, float right, float top,
                                 float bottom, RowCandidates& c) {
    c.count = 0;
    c.next = 0;
    c.packetCount = 0;
    int stack[kBinaryStackSize];
    int depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const BvhNode& node = s.nodes[stack[--depth]];
        const float reach = node.pad[kPrimaryRays] + 1.0f;
        if (node.minX - reach > right || node.maxX + reach < left ||
            node.minY - reach > bottom || node.maxY + reach < top)
            continue;
        if (node.count == 0) {
            ORBSHADE_DCHECK(depth + 2 <= kBinaryStackSize);
            stack[depth++] = node.first;
            stack[depth++] = static_cast<int>(&node - s.nodes) + 1;
            continue;
        }
        for (int k = node.first; k < node.first + node.count; ++k) {
            const PrimaryFootprint& f = s.leafFootprints[k];
            if (f.minX > right || f.maxX < left || f.minY > bottom || f.maxY < top) continue;
            if (c.count == kRowCandidates) {
                c.count = -1;
                return;
            }
            c.row[c.count++] = {f.minX, f.maxX, s.leafSpheres[k]};
        }
    }
    // By left end, by insertion: a row has a few dozen (a library sort would be
    // inline code that the instruction sets' units share).
    for (int k = 1; k < c.count; ++k) {
        const RowCandidates::Entry entry = c.row[k];
        int j = k;
        for (; j > 0 && c.row[j - 1].left > entry.left; --j) c.row[j] = c.row[j - 1];
        c.row[j] = entry;
    }
}

// Moves the packet's spheres on to the next packet, whose starts span x in
// [left, right] (to the right of the last one's): drops those that end before
// it, takes in those that begin within it.
inline void advanceRowCandidates(float left, float right, RowCandidates& c) {
    int kept = 0;
    for (int k = 0; k < c.packetCount; ++k) {
        if (c.packetRight[k] < left) continue;
        c.packetRight[kept] = c.packetRight[k];
        c.packet[kept++] = c.packet[k];
    }
    for (; c.next < c.count && c.row[c.next].left <= right; ++c.next) {
        if (c.row[c.next].right < left) continue;
        ORBSHADE_DCHECK(kept < kRowCandidates);
        c.packetRight[kept] = c.row[c.next].right;
        c.packet[kept++] = c.row[c.next].sphere;
    }
    c.packetCount = kept;
}

// One image row: packets of N neighbouring pixels (N the register width), both
// sample columns of each traced at once in 2N lanes, left columns in the low
// register; each pixel's sums are added in sample order. kCandidates: primary
// rays take the row's candidates (for a scene with an index whose level 0 is

}  // namespace
