#pragma once

// Where a frame's rays spend their work, for the benchmark (render_benchmark
// --counters): the kernels call the ORBSHADE_COUNT_* hooks at each step of
// their walks. The hooks expand to nothing unless ORBSHADE_WALK_COUNTERS is
// defined, so the product's kernels are compiled as if they were not there;
// the benchmark compiles a counting copy of the row kernels of its own
// (bench/counting_rows.cpp) with it defined.

#include <cstdint>

#include "render/tracer.h"

// The counts of one kind of query (a nearest hit, or a shadow ray from a point
// of that level) on one level. Packet walks count their steps (a box or a
// sphere tested against the packet) with the lanes live in each; the boxes and
// spheres of a packet walk are counted per live lane, so that per ray they
// compare with the single-ray walk's, which counts a node's child boxes and a
// block's spheres.
struct WalkCounts {
    uint64_t rays = 0;         // lanes (or single rays) that put the query
    uint64_t packets = 0;      // packet queries (none for single rays)
    uint64_t packetSteps = 0;  // boxes and spheres tested against a packet
    uint64_t liveLanes = 0;    // the live lanes of those steps
    uint64_t nodeSteps = 0;    // the node boxes among them
    uint64_t metLanes = 0;     // the live lanes whose rays met those boxes
    uint64_t nodes = 0;        // nodes visited: per packet, or per single ray
    uint64_t boxes = 0;        // boxes tested, per ray
    uint64_t spheres = 0;      // spheres tested, per ray
    uint64_t inOrderRays = 0;  // rays that took every sphere in order
    uint64_t singleRays = 0;   // rays through the wide index
};

enum WalkQuery { kNearestQuery = 0, kShadowQuery = 1, kWalkQueries = 2 };

struct WalkCounters {
    WalkCounts at[kWalkQueries][kMaxTraceLevels];
    uint64_t rows = 0;
    uint64_t crowdedRows = 0;  // rows with too many primary candidates
    int packetLanes = 0;       // lanes of a packet walk's step
    // The query being answered, set where the trace puts it.
    int query = 0;
    int level = 0;
};

#ifdef ORBSHADE_WALK_COUNTERS

// The counters of the thread's current row (bench/walk_counters.cpp).
extern thread_local WalkCounters* tWalkCounters;

namespace {  // internal linkage: compiled once per instruction set
inline int countedLanes(int bits) { return __builtin_popcount(static_cast<unsigned>(bits)); }
inline WalkCounts& currentWalkCounts() {
    return tWalkCounters->at[tWalkCounters->query][tWalkCounters->level];
}
}  // namespace

// A query of the lanes in `bits` begins on a level; `packet`: as one packet.
#define ORBSHADE_COUNT_QUERY(queryKind, traceLevel, bits, packet) \
    do {                                                          \
        tWalkCounters->query = (queryKind);                       \
        tWalkCounters->level = (traceLevel);                      \
        currentWalkCounts().rays += countedLanes(bits);           \
        currentWalkCounts().packets += (packet) ? 1 : 0;          \
    } while (0)
// A packet's node box tested: the live lanes, and those whose rays met it.
#define ORBSHADE_COUNT_PACKET_NODE(liveBits, metBits, width) \
    do {                                                     \
        WalkCounts& c = currentWalkCounts();                 \
        tWalkCounters->packetLanes = (width);                \
        c.packetSteps += 1, c.nodeSteps += 1, c.nodes += 1;  \
        c.liveLanes += countedLanes(liveBits);               \
        c.boxes += countedLanes(liveBits);                   \
        c.metLanes += countedLanes(metBits);                 \
    } while (0)
// A sphere tested against a packet's live lanes.
#define ORBSHADE_COUNT_PACKET_SPHERE(liveBits, width) \
    do {                                              \
        WalkCounts& c = currentWalkCounts();          \
        tWalkCounters->packetLanes = (width);         \
        c.packetSteps += 1;                           \
        c.liveLanes += countedLanes(liveBits);        \
        c.spheres += countedLanes(liveBits);          \
    } while (0)
// One ray through the wide index; a node with `children` boxes; a block of
// `count` spheres; `count` spheres tested one by one (outliers, or every
// sphere in order).
#define ORBSHADE_COUNT_SINGLE_RAY() (currentWalkCounts().singleRays += 1)
#define ORBSHADE_COUNT_SINGLE_NODE(children) \
    (currentWalkCounts().nodes += 1, currentWalkCounts().boxes += (children))
#define ORBSHADE_COUNT_SINGLE_SPHERES(count) (currentWalkCounts().spheres += (count))
#define ORBSHADE_COUNT_SINGLE_BLOCK(block)                        \
    do {                                                          \
        for (int k = 0; k < kWideArity; ++k)                      \
            currentWalkCounts().spheres += (block).index[k] >= 0; \
    } while (0)
#define ORBSHADE_COUNT_IN_ORDER(bits) (currentWalkCounts().inOrderRays += countedLanes(bits))
// A row's primary candidates collected; `crowded` where they were too many.
#define ORBSHADE_COUNT_ROW(crowded) \
    (tWalkCounters->rows += 1, tWalkCounters->crowdedRows += (crowded) ? 1 : 0)

#else

#define ORBSHADE_COUNT_QUERY(queryKind, traceLevel, bits, packet) static_cast<void>(0)
#define ORBSHADE_COUNT_PACKET_NODE(liveBits, metBits, width) static_cast<void>(0)
#define ORBSHADE_COUNT_PACKET_SPHERE(liveBits, width) static_cast<void>(0)
#define ORBSHADE_COUNT_SINGLE_RAY() static_cast<void>(0)
#define ORBSHADE_COUNT_SINGLE_NODE(children) static_cast<void>(0)
#define ORBSHADE_COUNT_SINGLE_SPHERES(count) static_cast<void>(0)
#define ORBSHADE_COUNT_SINGLE_BLOCK(block) static_cast<void>(0)
#define ORBSHADE_COUNT_IN_ORDER(bits) static_cast<void>(0)
#define ORBSHADE_COUNT_ROW(crowded) static_cast<void>(0)

#endif
