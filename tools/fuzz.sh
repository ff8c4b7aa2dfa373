#!/usr/bin/env bash
# Fuzzes one libFuzzer target: builds it with clang in its own folder
# (build-fuzz) and runs it from its checked-in seeds and regressions.
#   tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]      (default 60 s)
# TARGET: tablestream, settings, xml or update_answer (tests/fuzz/).
# A finding is written to build-fuzz/findings/TARGET/; copy it into
# tests/fuzz/TARGET/regressions/ so that every test run replays it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
target=${1:?usage: tools/fuzz.sh TARGET [SECONDS] [libFuzzer options...]}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))

seeds=("tests/fuzz/$target/regressions")
[ -d "tests/fuzz/$target/corpus" ] && seeds+=("tests/fuzz/$target/corpus")
case "$target" in
  tablestream)
    # Documents up to 4 MB, so that work growing faster than the input shows
    # as a timeout.
    seeds+=(tests/document/data)
    options=(-max_len=4194304 -malloc_limit_mb=512 -timeout=10) ;;
  settings)
    # A stored value may inflate to a large layout; the limit leaves room for
    # what a sane settings file holds.
    options=(-max_len=65536 -malloc_limit_mb=512 -timeout=10) ;;
  xml|update_answer)
    options=(-max_len=65536 -malloc_limit_mb=256 -timeout=10) ;;
  *)
    echo "unknown fuzz target: $target (tablestream, settings, xml, update_answer)" >&2
    exit 2 ;;
esac

build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBDK_FUZZ=ON -DBDK_BUILD_BENCH=OFF
fi
cmake --build "$build" --target "${target}_fuzz"
corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
for dir in "${seeds[@]}"; do
  find "$dir" -maxdepth 1 -type f ! -name '.*' -exec cp -n {} "$corpus"/ \;
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/tests/fuzz/${target}_fuzz" "$corpus" "${options[@]}" -max_total_time="$seconds" \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@"
