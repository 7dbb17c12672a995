#!/usr/bin/env bash
# Sets up a fresh Debian/Ubuntu machine and runs every test: the release build
# with the window's tests in Xvfb, the Windows programs under Wine, the Debian
# package built and unpacked into a scratch folder, the same tests under
# Address and UndefinedBehavior sanitizers, and a bounded fuzzing run of the
# scene-file parser, loader and checker.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test windows

echo "== Windows cross build"
cmake --preset windows
cmake --build --preset windows

echo "== release build, with the Windows programs under Wine"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

echo "== Debian package"
tests/package/deb_test.sh build/ci

echo "== sanitizer build"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

echo "== fuzzing"
scripts/fuzz.sh "${ORBSHADE_FUZZ_SECONDS:-60}"
