#!/usr/bin/env bash
# The full sweeps of the correctly rounded exp and pow against MPFR (the test
# command runs thinned ones): exp on every binary32 input, pow on every base in
# [0, 1.5] for a table of exponents, every integer exponent over bases near 1
# and elsewhere, the packet kernels' sRGB byte lookup on every
# sum from the linear segment to 2, and random pairs (10^8 by default).
# About half an hour on 15 cores.
# Usage: scripts/math-sweep.sh [RANDOM_PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset release
cmake --build --preset release --target exact_math_sweep srgb_byte_sweep
sweep=build/release/math/exact_math_sweep
status=0
for what in exp pow-bases pow-integers; do
    time "$sweep" "$what" || status=1
done
time build/release/render/packet/srgb_byte_sweep || status=1
time "$sweep" pow-random "${1:-100000000}" || status=1
exit $status
