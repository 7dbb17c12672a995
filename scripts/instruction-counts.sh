#!/usr/bin/env bash
# Prints callgrind's instruction count of one 160 x 120 frame on one thread,
# with the image's hash, for the default, mirror-box and many-spheres scenes and
# the dense scene of 3000 spheres, at both packet levels: the figure to compare
# a kernel change by, since it does not depend on what else the machine does.
# Run it on the commit before and after a change (each with its own build).
# Usage: scripts/instruction-counts.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
command -v valgrind >/dev/null || { echo "instruction-counts.sh: needs valgrind" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/bench/render_benchmark" --write-scenes "$scratch" >/dev/null
scenes=(scenes/default scenes/mirror-box scenes/many-spheres "$scratch/spheres-3000.txt")
printf '%-16s %-5s %15s  %s\n' scene level instructions image
for scene in "${scenes[@]}"; do
    for level in avx2 sse2; do
        name=$(basename "$scene" .txt)
        image="$scratch/$name-$level.ppm"
        log="$scratch/$name-$level.log"
        valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/orbshade-render" \
            --scene "$scene" --size 160x120 --threads 1 --simd "$level" -o "$image" \
            >/dev/null 2>"$log"
        count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$log")
        printf '%-16s %-5s %15s  %s\n' "$name" "$level" "$count" \
            "$(md5sum <"$image" | cut -c1-12)"
    done
done
