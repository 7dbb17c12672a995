#!/usr/bin/env bash
# Builds the scene-file fuzzer with clang and runs it for a bounded time
# (default 60 s), seeded with the sample scenes and given the scene words.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for scene in scenes/*/scene.txt; do cp "$scene" "$corpus/$(basename "$(dirname "$scene")").txt"; done
echo "fuzzing the scene parser and loader for ${seconds} s"
# The fuzzer's own status, not that of the tail that shortens its output.
status=0
build/fuzz/fuzz/scene_fuzzer "$corpus" -dict=fuzz/scene.dict -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 2>&1 | tail -n 25 ||
    status=${PIPESTATUS[0]}
if [ "$status" = 0 ]; then
    echo "fuzzing: no crash, leak or hang"
else
    echo "fuzzing: the fuzzer stopped with status $status" >&2
fi
exit "$status"
