#!/usr/bin/env bash
# Takes screenshots of bdSotex on a virtual screen (Xvfb, 1280x800) and saves
# them as PNG files in a folder:
#   screenshot.png            the sample offer (samples/demand.bdk)
#   screenshot-drawdown.png   the sample drawdown (samples/pump.bdk)
#   screenshot-offer-100k.png a generated offer of 100,000 items, all groups
#                             expanded (Ctrl+9, "Rozbalit vše")
#
#   tools/screenshot.sh [OUTDIR]      default: docs/
#
# The built program (BDK_BUILD_DIR, default build/) is copied into a
# temporary folder with its own HOME and XDG folders, so its settings file and
# everything else it writes go away with that folder. It runs on copies of the
# documents with -SHELL (no file association is written). For each document
# the script waits (300 s at most) for the window titled
# "<file> - bdSotex - doplněk systému Bildora 4", grabs the screen with
# bdk_screengrab (cut to the window, which no window manager maximizes here;
# it fails on a blank picture) and stops the program.
# Needs xvfb-run (xvfb, xauth), xwininfo (x11-utils) and xdotool.
set -euo pipefail

caption="bdSotex - doplněk systému Bildora 4"

if [ "${1:-}" = "--inner" ]; then
  # On the virtual display: for each document start, wait for the window,
  # press the keys, grab, stop.
  work=$2 outdir=$3 grab=$4
  cd "$work"
  shoot() { # document, picture, keys ("" for none)
    local doc=$1 out=$2 keys=$3
    local title="$doc - $caption"
    rm -f "$work/config/bdSotex/bdSotex.ini" "$work/bdSotex.ini"
    QT_QPA_PLATFORM=xcb ./bdSotex "$work/$doc" -SHELL >"$work/program.log" 2>&1 &
    local pid=$! found=0
    for _ in $(seq 1 3000); do
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "screenshot: the program ended early" >&2
        cat "$work/program.log" >&2
        return 1
      fi
      if xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\""; then
        found=1
        break
      fi
      sleep 0.1
    done
    if [ "$found" != 1 ]; then
      echo "screenshot: no window titled \"$title\" within 300 s" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 1 # the window paints its document
    local info x y w h id status=0
    info=$(xwininfo -name "$title")
    id=$(sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$info")
    if [ -n "$keys" ]; then
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool key --window "$id" $keys
      sleep 2 # the grid opens its groups and paints
    fi
    # the window's place: without a window manager it cannot be maximized
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    # a loaded machine may take a while to paint: a blank picture is taken
    # again, for a minute at most
    local tries=0
    until QT_QPA_PLATFORM=xcb "$grab" "$outdir/$out" --crop "$x,$y,$w,$h"; do
      status=$?
      tries=$((tries + 1))
      [ "$tries" -lt 60 ] || break
      status=0
      sleep 1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return "$status"
  }
  shoot demand.bdk screenshot.png ""
  shoot pump.bdk screenshot-drawdown.png ""
  shoot offer-100k.bdk screenshot-offer-100k.png "ctrl+9"
  exit 0
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BDK_BUILD_DIR:-$root/build}
outdir=${1:-$root/docs}
case "$outdir" in /*) ;; *) outdir=$PWD/$outdir ;; esac
program=$build/app/bdSotex
grab=$build/tools/screengrab/bdk_screengrab
tool=$build/tools/bdktool/bdktool
for f in "$program" "$grab" "$tool"; do
  if [ ! -x "$f" ]; then
    echo "screenshot: $f is not built (cmake --build $build --target bdSotex bdk_screengrab bdktool)" >&2
    exit 1
  fi
done
for t in xvfb-run xwininfo xdotool; do
  if ! command -v "$t" >/dev/null 2>&1; then
    echo "screenshot: $t is missing (Debian packages xvfb, xauth, x11-utils, xdotool)" >&2
    exit 1
  fi
done
mkdir -p "$outdir"

work=$(mktemp -d "${TMPDIR:-/tmp}/bdsotex-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
cp "$program" "$work/bdSotex"
cp "$root/samples/demand.bdk" "$work/demand.bdk"
cp "$root/samples/pump.bdk" "$work/pump.bdk"
"$tool" gen --type demand --items 100000 --levels 3 "$work/offer-100k.bdk" >/dev/null

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
unset DISPLAY WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 1280x800x24" "$root/tools/screenshot.sh" --inner "$work" "$outdir" "$grab"
