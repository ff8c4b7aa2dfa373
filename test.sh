#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs all tests.
# Exits with the test run's status; a run in which no test ran fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
bash .ci/install-deps.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
