#!/usr/bin/env bash
# Runs the frame benchmarks (the literal path and the packet levels in the same
# run) pinned to two cores and on all cores, counts the rays of every scene once,
# and writes docs/benchmarks.md (the tables), docs/benchmark_frame_time.png and
# docs/benchmark_ns_per_ray.png (the sphere-count series). Takes about ten
# minutes, most of it the literal path on many spheres.
# Usage: scripts/bench.sh [--report-only]   (--report-only: the tables and plots
# anew from the last run's results in build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test bench

cmake --preset release
cmake --build --preset release --target render_benchmark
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
    echo "== pinned to cores 0 and 1"
    run taskset -c 0,1 "$benchmark" --benchmark_out="$out/pinned.json" >/dev/null
    echo "== all $cores cores"
    run "$benchmark" --benchmark_out="$out/all.json" >/dev/null
fi

fast=$("$benchmark" --fast-level)
python3 scripts/bench_report.py "$out/census.json" "$out/pinned.json" "$out/all.json" \
    "$cores" "$fast" docs/benchmarks.md "$out/spheres.dat"

# Columns of spheres.dat: 1 spheres; ms 2 literal-2 3 fast-2 4 literal-all
# 5 fast-all; ns per ray 6 literal-2 7 fast-2 8 literal-all 9 fast-all.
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

set output "docs/benchmark_frame_time.png"
set title "Frame time at 640 x 480, 64 threads (median frame)"
set ylabel "ms per frame"
set logscale y
plot "$out/spheres.dat" using 1:2 with linespoints lt 1 title "literal, 2 cores", \
     "" using 1:3 with linespoints lt 2 title "$fast, 2 cores", \
     "" using 1:4 with linespoints lt 3 title "literal, $cores cores", \
     "" using 1:5 with linespoints lt 4 title "$fast, $cores cores"

# The literal path's cost per ray grows with the count, the packet path's should
# grow with its logarithm: each on its own panel, the packet path on a linear
# scale, where a logarithm shows as a straight line.
set output "docs/benchmark_ns_per_ray.png"
set terminal pngcairo size 800,700 font "sans,11"
set multiplot layout 2,1 title "Core time per ray (primary, mirror and shadow) at 640 x 480"
set title "$fast (packets and the sphere index)"
set ylabel "core-ns per ray"
unset logscale y
set yrange [0:*]
set xlabel ""
plot "$out/spheres.dat" using 1:7 with linespoints lt 2 title "$fast, 2 cores", \
     "" using 1:9 with linespoints lt 4 title "$fast, $cores cores"
set title "literal (every sphere tested)"
set logscale y
set yrange [*:*]
set xlabel "spheres (the same share of the volume filled at every count)"
plot "$out/spheres.dat" using 1:6 with linespoints lt 1 title "literal, 2 cores", \
     "" using 1:8 with linespoints lt 3 title "literal, $cores cores"
unset multiplot
GNUPLOT
echo "wrote docs/benchmarks.md, docs/benchmark_frame_time.png and docs/benchmark_ns_per_ray.png"
