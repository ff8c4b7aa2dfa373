#!/usr/bin/env bash
# Fuzzes the table-stream reader: builds the libFuzzer target with clang in
# its own folder (build-fuzz) and runs it from the checked-in fixtures.
#   tools/fuzz-tablestream.sh [SECONDS]      (default 60)
# A finding is written to build-fuzz/findings/; copy it into
# tests/fuzz/regressions/ so that every test run replays it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBDK_FUZZ=ON -DBDK_BUILD_BENCH=OFF
fi
cmake --build "$build" --target tablestream_fuzz
corpus="$build/corpus"
mkdir -p "$corpus" "$build/findings"
cp -n tests/document/data/*.bdk "$corpus"/ 2>/dev/null || true
find tests/fuzz/regressions -type f ! -name '.*' -exec cp -n {} "$corpus"/ \; 2>/dev/null || true
"$build/tests/fuzz/tablestream_fuzz" "$corpus" \
  -max_len=65536 -malloc_limit_mb=256 -timeout=10 -max_total_time="$seconds" \
  -artifact_prefix="$build/findings/" -print_final_stats=1
