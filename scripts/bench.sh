#!/usr/bin/env bash
# Runs the frame benchmarks (literal and packet path in the same run) pinned to
# two cores and on all cores, and writes docs/benchmarks.md (the tables) and
# docs/benchmark_spheres.png (frame time against sphere count). Takes several
# minutes: the literal path is slow by design.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test bench

cmake --preset release
cmake --build --preset release --target render_benchmark
benchmark=build/release/bench/render_benchmark
out=build/bench
mkdir -p "$out"
run() {
    "$@" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_format=json --benchmark_out_format=json
}
echo "== pinned to cores 0 and 1"
run taskset -c 0,1 "$benchmark" --benchmark_out="$out/pinned.json" >/dev/null
echo "== all $(nproc) cores"
run "$benchmark" --benchmark_out="$out/all.json" >/dev/null

python3 scripts/bench_report.py "$out/pinned.json" "$out/all.json" "$(nproc)" \
    docs/benchmarks.md "$out/spheres.dat"
gnuplot <<GNUPLOT
set terminal pngcairo size 800,500 font "sans,11"
set output "docs/benchmark_spheres.png"
set title "Frame time at 640 x 480, 64 threads (median of 3; slow literal cases once)"
set xlabel "spheres"
set ylabel "ms per frame"
set logscale xy
set grid
set key top left
plot "$out/spheres.dat" using 1:2 with linespoints title "literal, 2 cores", \
     "" using 1:3 with linespoints title "packets, 2 cores", \
     "" using 1:4 with linespoints title "literal, all $(nproc) cores", \
     "" using 1:5 with linespoints title "packets, all $(nproc) cores"
GNUPLOT
echo "wrote docs/benchmarks.md and docs/benchmark_spheres.png"
