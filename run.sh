#!/usr/bin/env bash
# Builds bdSotex and runs it on a document.
#
#   ./run.sh [FILE]        FILE: a .bdk document (default samples/demand.bdk);
#                          a relative name is taken from the current folder
#
# It needs a graphical session (DISPLAY or WAYLAND_DISPLAY) and stops at once
# without one. Otherwise it installs the missing Debian packages that building
# and running need (the first list of .ci/packages.txt; the test-only ones are
# left to ./test.sh), configures build/ as ./test.sh does when it is missing,
# builds the target bdSotex alone and starts build/app/bdSotex on FILE. A
# second run finds everything in place and starts at once.
set -euo pipefail
caller=$PWD
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: neither DISPLAY nor WAYLAND_DISPLAY is set: bdSotex is a desktop program and needs a graphical session." >&2
  echo "run.sh: nothing was installed or built. (tools/screenshot.sh shows it on a virtual screen.)" >&2
  exit 1
fi

file=${1:-$root/samples/demand.bdk}
case "$file" in
  /*) ;;
  *) file=$caller/$file ;;
esac

cd "$root"
bash .ci/install-deps.sh --run
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --target bdSotex
exec build/app/bdSotex "$file"
