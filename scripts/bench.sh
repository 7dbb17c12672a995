#!/usr/bin/env bash
# Runs the frame benchmarks (the literal path and the packet levels in the same
# run) pinned to two cores and on all cores, counts the rays of every scene once
# and the steps of their walks (--counters), and writes docs/benchmarks.md (the tables), docs/benchmark_frame_time.png and
# docs/benchmark_ns_per_ray.png (the sphere-count series). Where the build has
# embree_benchmark (libembree-dev installed), it runs beside render_benchmark,
# checks its rays and images against Orbshade's, and its best way joins the tables
# and plots. Takes about ten minutes, most of it the literal path on many spheres.
# Usage: scripts/bench.sh [--report-only]   (--report-only: the tables and plots
# anew from the last run's results in build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test bench

cmake --preset release
targets=(render_benchmark)
embree=build/release/bench/embree_benchmark
# The target exists only where CMake found Embree.
if cmake --build --preset release --target help | grep -q '^embree_benchmark:'; then
    targets+=(embree_benchmark)
else
    embree=
fi
cmake --build --preset release --target "${targets[@]}"
benchmark=build/release/bench/render_benchmark
out=build/bench
mkdir -p "$out"
cores=$(nproc)
run() {
    "$@" --benchmark_report_aggregates_only=true --benchmark_format=json \
        --benchmark_out_format=json
}

if [ "${1:-}" != --report-only ]; then
    echo "== rays per frame"
    "$benchmark" --census >"$out/census.json"
    echo "== the steps of the rays' walks"
    "$benchmark" --counters >"$out/counters.md"
    rm -f "$out"/embree_*.json
    if [ -n "$embree" ]; then
        echo "== Embree's rays and images against Orbshade's"
        "$embree" --check >"$out/embree_check.json"
    fi
    echo "== pinned to cores 0 and 1"
    run taskset -c 0,1 "$benchmark" --benchmark_out="$out/pinned.json" >/dev/null
    [ -z "$embree" ] ||
        run taskset -c 0,1 "$embree" --benchmark_out="$out/embree_pinned.json" >/dev/null
    echo "== all $cores cores"
    run "$benchmark" --benchmark_out="$out/all.json" >/dev/null
    [ -z "$embree" ] || run "$embree" --benchmark_out="$out/embree_all.json" >/dev/null
fi

# Embree's columns where its last run left all three files.
embree_results=()
if [ -f "$out/embree_check.json" ] && [ -f "$out/embree_pinned.json" ] &&
    [ -f "$out/embree_all.json" ]; then
    embree_results=("$out/embree_check.json" "$out/embree_pinned.json" "$out/embree_all.json")
fi
fast=$("$benchmark" --fast-level)
python3 scripts/bench_report.py "$out/census.json" "$out/pinned.json" "$out/all.json" \
    "$cores" "$fast" docs/benchmarks.md "$out/spheres.dat" "${embree_results[@]}"
if [ -f "$out/counters.md" ]; then
    cat >>docs/benchmarks.md <<'INTRO'

## Where the rays' work goes

`build/release/bench/render_benchmark --counters`: one frame of each scene through a counting
copy of the row kernels (`bench/counting_rows.cpp`, the hooks of `render/packet/walk_counters.h`
on; the product's kernels are compiled without them), per ray kind and level. *rays / packet*:
live lanes of a packet query; *nodes / walk*: nodes visited by one packet, or by one ray through
the wide index; *boxes / ray*, *spheres / ray*: boxes and spheres tested, a packet's counted once
per live lane; *live lanes / step*: lanes live in a packet's box or sphere test; *lanes meeting a
node*: those of them whose rays met the box; *share of tests*: of the frame's box and sphere
tests. Row candidates: a row of the index's scenes collects the spheres its primary rays can
meet; a crowded row walks the binary index instead.
INTRO
    cat "$out/counters.md" >>docs/benchmarks.md
fi

# Embree's best way in both plots, where it ran: more curves on the plot lines.
embree_frame_time= embree_ns_per_ray= embree_title=
if [ ${#embree_results[@]} -gt 0 ]; then
    curves() {
        echo ", \"\" using 1:$1 with linespoints lt 5 title \"Embree (best way), 2 cores\"," \
            "\"\" using 1:$2 with linespoints lt 6 title \"Embree (best way), $cores cores\""
    }
    embree_frame_time=$(curves 10 11)
    embree_ns_per_ray=$(curves 12 13)
    embree_title=", and Embree"
fi

# Columns of spheres.dat: 1 spheres; ms 2 literal-2 3 fast-2 4 literal-all
# 5 fast-all; ns per ray 6 literal-2 7 fast-2 8 literal-all 9 fast-all; Embree's
# best way: ms 10 two cores 11 all, ns per ray 12 two cores 13 all.
gnuplot <<GNUPLOT
set terminal pngcairo size 800,500 font "sans,11"
set datafile missing "NaN"
set grid
set key top left
set xlabel "spheres (the same share of the volume filled at every count)"
set logscale x
set xrange [2:45000]
# One color per path and core count in both plots.
set linetype 1 lc rgb "#9400d3" lw 2 pt 1
set linetype 2 lc rgb "#009e73" lw 2 pt 2
set linetype 3 lc rgb "#56b4e9" lw 2 pt 3
set linetype 4 lc rgb "#e69f00" lw 2 pt 4
set linetype 5 lc rgb "#d55e00" lw 2 pt 6 dt 2
set linetype 6 lc rgb "#cc79a7" lw 2 pt 8 dt 2

set output "docs/benchmark_frame_time.png"
set title "Frame time at 640 x 480, 64 threads (median frame)"
set ylabel "ms per frame"
set logscale y
plot "$out/spheres.dat" using 1:2 with linespoints lt 1 title "literal, 2 cores", \
     "" using 1:3 with linespoints lt 2 title "$fast, 2 cores", \
     "" using 1:4 with linespoints lt 3 title "literal, $cores cores", \
     "" using 1:5 with linespoints lt 4 title "$fast, $cores cores"$embree_frame_time

# The literal path's cost per ray grows with the count, the packet path's should
# grow with its logarithm: each on its own panel, the packet path on a linear
# scale, where a logarithm shows as a straight line.
set output "docs/benchmark_ns_per_ray.png"
set terminal pngcairo size 800,700 font "sans,11"
set multiplot layout 2,1 title "Core time per ray (primary, mirror and shadow) at 640 x 480"
set title "$fast (packets and the sphere index)$embree_title"
set ylabel "core-ns per ray"
unset logscale y
set yrange [0:*]
set xlabel ""
plot "$out/spheres.dat" using 1:7 with linespoints lt 2 title "$fast, 2 cores", \
     "" using 1:9 with linespoints lt 4 title "$fast, $cores cores"$embree_ns_per_ray
set title "literal (every sphere tested)"
set logscale y
set yrange [*:*]
set xlabel "spheres (the same share of the volume filled at every count)"
plot "$out/spheres.dat" using 1:6 with linespoints lt 1 title "literal, 2 cores", \
     "" using 1:8 with linespoints lt 3 title "literal, $cores cores"
unset multiplot
GNUPLOT
echo "wrote docs/benchmarks.md, docs/benchmark_frame_time.png and docs/benchmark_ns_per_ray.png"
