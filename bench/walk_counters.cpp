/*
 * Renders one frame through a counting copy of the row kernels and prints what was counted as a
 * Markdown table. Each thread points a thread-local at counters on its own stack while it renders
 * rows, so counting takes no locks, and then adds them to the shared total one thread at a time.
 * The table's averages are divided out at printing, from raw sums over the whole frame.
 */
#include "bench/walk_counters.h"

#include <omp.h>

#include <vector>

#include "bench/counting_rows.h"
#include "render/packet/prepared_scene.h"

// Null except while a thread of countFrameWalks renders its rows.
thread_local WalkCounters* tWalkCounters = nullptr;

namespace {

void addCounters(WalkCounters& into, const WalkCounters& from) {
    for (int q = 0; q < kWalkQueries; ++q) {
        for (int l = 0; l < kMaxTraceLevels; ++l) {
            WalkCounts& a = into.at[q][l];
            const WalkCounts& b = from.at[q][l];
            a.rays += b.rays, a.packets += b.packets, a.packetSteps += b.packetSteps;
            a.liveLanes += b.liveLanes, a.nodeSteps += b.nodeSteps, a.metLanes += b.metLanes;
            a.nodes += b.nodes, a.boxes += b.boxes, a.spheres += b.spheres;
            a.inOrderRays += b.inOrderRays, a.singleRays += b.singleRays;
        }
    }
    into.rows += from.rows;
    into.crowdedRows += from.crowdedRows;
    // A width, not a tally, so it takes the maximum: three threads with 8 lanes give 8, where a
    // sum would give 24.
    if (from.packetLanes > into.packetLanes) into.packetLanes = from.packetLanes;
}

// An empty denominator gives 0, which keeps NaN and infinity out of the table.
double ratio(uint64_t a, uint64_t b) { return b == 0 ? 0.0 : static_cast<double>(a) / b; }

// Expects c.rays > 0: with no rays the in-order test would hold as 0 == 0. The order of the tests
// matters too, as one single ray is enough to name the whole line after the wide index.
const char* routeOf(int query, int level, const WalkCounts& c, const WalkCounters& all) {
    if (c.singleRays > 0) return "wide index, one ray";
    if (c.inOrderRays == c.rays) return "packets, in order";
    if (query == kNearestQuery && level == 0 && all.rows > 0)
        return all.crowdedRows == 0 ? "packets, row candidates"
                                    : "packets, candidates / binary index";
    return "packets, binary index";
}

}  // namespace

WalkCounters countFrameWalks(const Scene& scene, SimdLevel level, int threads) {
    PreparedScene prepared;
    prepareScene(scene, prepared);  // as renderFrame prepares it
    const SceneView& view = prepared.view;
    const int width = scene.width, height = scene.height;
    // Every level other than Avx2 runs the SSE2 kernels, Literal included.
    const auto renderRow =
        level == SimdLevel::Avx2 ? avx2::counting::renderRow : sse2::counting::renderRow;
    WalkCounters total;
#pragma omp parallel num_threads(threads > 0 ? threads : omp_get_max_threads())
    {
        WalkCounters mine;
        tWalkCounters = &mine;
        // Scratch pixels, overwritten row after row and then dropped. A negative width must become
        // 0 before the cast, which would turn it into a huge size.
        std::vector<uint32_t> row(static_cast<size_t>(width > 0 ? width : 0));
#pragma omp for schedule(dynamic)
        for (int y = 0; y < height; ++y) renderRow(view, row.data(), y, width, 0);
        // `mine` dies with this block, but an OpenMP thread can outlive it and would keep a
        // dangling pointer.
        tWalkCounters = nullptr;
#pragma omp critical
        addCounters(total, mine);
    }
    return total;
}

void printWalkCounters(std::FILE* out, const std::string& name, const Scene& scene,
                       const WalkCounters& c) {
    const int lanes = c.packetLanes;
    std::fprintf(out,
                 "\n### %s\n\n%zu spheres, %d-lane packets; %llu rows with candidates, %llu "
                 "crowded\n\n",
                 name.c_str(), scene.spheres.size(), lanes,
                 static_cast<unsigned long long>(c.rows),
                 static_cast<unsigned long long>(c.crowdedRows));
    std::fprintf(
        out,
        "| ray kind | level | route | rays | rays / packet | nodes / walk | boxes / ray | "
        "spheres / ray | live lanes / step | lanes meeting a node | share of tests |\n"
        "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    // The last column divides by the tests of the whole frame, so they are summed before the first
    // line is printed.
    uint64_t tests = 0;
    for (int q = 0; q < kWalkQueries; ++q)
        for (int l = 0; l < kMaxTraceLevels; ++l)
            tests += c.at[q][l].boxes + c.at[q][l].spheres;
    for (int q = 0; q < kWalkQueries; ++q) {
        for (int l = 0; l < kMaxTraceLevels; ++l) {
            const WalkCounts& w = c.at[q][l];
            if (w.rays == 0) continue;
            const char* kind = q == kNearestQuery ? (l == 0 ? "primary" : "mirror")
                                                  : (l == 0 ? "shadow from primary hits"
                                                            : "shadow from mirror hits");
            // One single ray makes the line count walks by ray instead of by packet, and leaves
            // the packet columns at "-".
            const bool packets = w.singleRays == 0;
            char perPacket[32] = "-", live[32] = "-", met[32] = "-";
            if (packets) {
                std::snprintf(perPacket, sizeof perPacket, "%.1f", ratio(w.rays, w.packets));
                std::snprintf(live, sizeof live, "%.1f", ratio(w.liveLanes, w.packetSteps));
                // Without node steps the column stays "-", since 0.0 would read as a measured
                // value.
                if (w.nodeSteps > 0)
                    std::snprintf(met, sizeof met, "%.1f", ratio(w.metLanes, w.nodeSteps));
            }
            // With 30 boxes and 20 spheres out of 200 tests in the frame, the share prints as 25.0
            // %.
            std::fprintf(
                out, "| %s | %d | %s | %llu | %s | %.1f | %.1f | %.1f | %s | %s | %.1f %% |\n",
                kind, l, routeOf(q, l, w, c), static_cast<unsigned long long>(w.rays),
                perPacket, ratio(w.nodes, packets ? w.packets : w.singleRays),
                ratio(w.boxes, w.rays), ratio(w.spheres, w.rays), live, met,
                100.0 * ratio(w.boxes + w.spheres, tests));
        }
    }
}
