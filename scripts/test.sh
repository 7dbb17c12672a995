#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine and runs every test: the release build,
# the same tests under Address and UndefinedBehavior sanitizers, and a bounded
# fuzzing run of the scene-file parser and loader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

# The main job may have configured the release build without tests.
echo "== release build"
cmake --preset release -DORBSHADE_TESTS=ON -DORBSHADE_BENCHMARKS=ON
cmake --build --preset release
ctest --preset release

echo "== sanitizer build"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

echo "== fuzzing"
scripts/fuzz.sh "${ORBSHADE_FUZZ_SECONDS:-60}"
