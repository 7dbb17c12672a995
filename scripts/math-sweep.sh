#!/usr/bin/env bash
# The full sweeps of the correctly rounded exp and pow against MPFR (the test
# command runs thinned ones): exp on every binary32 input, the row kernels'
# cheap bounds on exp on every x in [-80, 0], pow on every base in
# [0, 1.5] for a table of exponents, every integer exponent over bases near 1
# and elsewhere, the packet kernels' sRGB byte lookup on every
# sum from 0 to 2 (and the byte never falling as the sum grows), and random
# pairs (10^8 by default).
# About half an hour on 15 cores.
# Usage: scripts/math-sweep.sh [RANDOM_PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset release
cmake --build --preset release --target exact_math_sweep srgb_byte_sweep
sweep=build/release/math/exact_math_sweep
status=0
for what in exp exp-bounds pow-bases pow-integers; do
    time "$sweep" "$what" || status=1
done
time build/release/render/packet/srgb_byte_sweep || status=1
time "$sweep" pow-random "${1:-100000000}" || status=1
exit $status
