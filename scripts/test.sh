#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine and runs every test: the release build,
# the same tests under Address and UndefinedBehavior sanitizers, and a bounded
# fuzzing run of the scene-file parser and loader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

for preset in release asan; do
    echo "== $preset build"
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "== fuzzing"
scripts/fuzz.sh "${ORBSHADE_FUZZ_SECONDS:-60}"
