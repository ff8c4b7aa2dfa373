#!/usr/bin/env bash
# Takes a screenshot of bdSotex with the sample offer open, on a virtual
# screen (Xvfb, 1280x800), and saves it as a PNG.
#
#   tools/screenshot.sh [OUT.png]      default: docs/screenshot.png
#
# The built program (BDK_BUILD_DIR, default build/) is copied into a
# temporary folder with its own HOME and XDG folders, so its settings file and
# everything else it writes go away with that folder. It runs on a copy of
# samples/demand.bdk with -SHELL (no file association is written). The script
# waits (30 s at most) for the window titled
# "demand.bdk - bdSotex - doplněk systému Bildora 4", grabs the screen with
# bdk_screengrab (cut to the window, which no window manager maximizes here;
# it fails on a blank picture) and stops the program.
# Needs xvfb-run (xvfb, xauth) and xwininfo (x11-utils).
set -euo pipefail

title="demand.bdk - bdSotex - doplněk systému Bildora 4"

if [ "${1:-}" = "--inner" ]; then
  # On the virtual display: start, wait for the window, grab, stop.
  work=$2 out=$3 grab=$4
  cd "$work"
  QT_QPA_PLATFORM=xcb ./bdSotex "$work/demand.bdk" -SHELL >"$work/program.log" 2>&1 &
  pid=$!
  found=0
  for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "screenshot: the program ended early" >&2
      cat "$work/program.log" >&2
      exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then
      found=1
      break
    fi
    sleep 0.1
  done
  if [ "$found" != 1 ]; then
    echo "screenshot: no window titled \"$title\" within 30 s" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  sleep 1 # the window paints its document
  # the window's place: without a window manager it cannot be maximized
  info=$(xwininfo -name "$title")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  status=0
  QT_QPA_PLATFORM=xcb "$grab" "$out" --crop "$x,$y,$w,$h" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit "$status"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BDK_BUILD_DIR:-$root/build}
out=${1:-$root/docs/screenshot.png}
case "$out" in /*) ;; *) out=$PWD/$out ;; esac
program=$build/app/bdSotex
grab=$build/tools/screengrab/bdk_screengrab
for f in "$program" "$grab"; do
  if [ ! -x "$f" ]; then
    echo "screenshot: $f is not built (cmake --build $build --target bdSotex bdk_screengrab)" >&2
    exit 1
  fi
done
for tool in xvfb-run xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "screenshot: $tool is missing (Debian packages xvfb, xauth, x11-utils)" >&2
    exit 1
  fi
done
mkdir -p "$(dirname "$out")"

work=$(mktemp -d "${TMPDIR:-/tmp}/bdsotex-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
cp "$program" "$work/bdSotex"
cp "$root/samples/demand.bdk" "$work/demand.bdk"

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
unset DISPLAY WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 1280x800x24" "$root/tools/screenshot.sh" --inner "$work" "$out" "$grab"
