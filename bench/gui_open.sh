#!/usr/bin/env bash
# The window as a user meets it: the built bdSotex started on a generated
# 100,000-item offer (three classification levels) and LibreOffice Calc
# started on the same rows as .xlsx (the offer's view columns, written by
# build/bench/xlsx_rows), each five times in turn, under a virtual screen
# (Xvfb). Each run is timed from the start of the process until a window
# whose caption carries the file name exists (the caption names the file
# once the document is in, in both programs), polled every 10 ms; then the
# process is ended. Prints the median wall seconds of both and the ratio.
#
# LibreOffice gets a private profile, set up once before the timed runs. A
# LibreOffice without a window system plug-in (the Debian "-nogui" packages)
# cannot show a window: then only bdSotex is timed.
# Needs Xvfb and xdotool (and soffice). Builds nothing: build first (Release), then
#
#   bench/gui_open.sh [BUILD_DIR]        (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/tools/bdktool/bdktool
app=$build/app/bdSotex
rows=$build/bench/xlsx_rows
runs=5
for f in "$tool" "$app" "$rows"; do
  [ -x "$f" ] || { echo "no $f: build first" >&2; exit 1; }
done
for c in Xvfb xdotool; do
  command -v "$c" >/dev/null 2>&1 || { echo "needs $c" >&2; exit 1; }
done

# LibreOffice only with a plug-in that opens windows
calc=
if command -v soffice >/dev/null 2>&1; then
  program=$(dirname "$(readlink -f "$(command -v soffice)")")
  if compgen -G "$program/libvclplug_*" >/dev/null; then
    calc=1
  else
    echo "LibreOffice here has no window system plug-in (a -nogui build): only bdSotex is timed" >&2
  fi
else
  echo "no soffice: only bdSotex is timed" >&2
fi

tmp=$(mktemp -d)
xvfb=
pgid=
cleanup() {
  [ -n "$pgid" ] && kill -- "-$pgid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

"$tool" gen --type demand --items 100000 --levels 3 "$tmp/offer.bdk"
[ -n "$calc" ] && "$tool" view "$tmp/offer.bdk" |
  "$rows" "$tmp/offer.xlsx" iteOrder iteCode descr iteUnit q unitPrice Price vatRate HSC_1

# a display of our own
display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=:$n
    break
  fi
done
[ -n "$display" ] || { echo "no free display" >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  xdotool getdisplaygeometry --display "$display" >/dev/null 2>&1 && break
  sleep 0.05
done
export DISPLAY=$display

# the programs' settings stay in the temporary folder
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache
lo=(soffice "-env:UserInstallation=file://$tmp/lo-profile" --norestore --nologo --calc)
# the file first ("-SHELL", anywhere after it, leaves the file association alone)
us=(env QT_QPA_PLATFORM=xcb "$app" "$tmp/offer.bdk" -SHELL)

# run NAME_PATTERN COMMAND...: starts COMMAND in a process group of its own,
# waits until a window whose name matches NAME_PATTERN exists, prints the
# seconds that took, ends the process group and waits for its windows to go.
run() {
  local pattern=$1
  shift
  local start now
  start=$(date +%s%N)
  setsid "$@" >/dev/null 2>&1 &
  pgid=$!
  local deadline=$((start + 120000000000))
  until xdotool search --name "$pattern" >/dev/null 2>&1; do
    now=$(date +%s%N)
    ((now < deadline)) || { echo "no window \"$pattern\" within 120 s" >&2; exit 1; }
    sleep 0.01
  done
  now=$(date +%s%N)
  kill -- "-$pgid" 2>/dev/null || true
  wait "$pgid" 2>/dev/null || true
  # the rest of the group (LibreOffice's soffice.bin) ends too
  while pgrep -g "$pgid" >/dev/null 2>&1; do
    kill -9 -- "-$pgid" 2>/dev/null || true
    sleep 0.05
  done
  pgid=
  awk -v a="$start" -v b="$now" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}

# the profile is set up (and its first-start work done) before the timing
[ -n "$calc" ] && run 'offer\.xlsx' "${lo[@]}" "$tmp/offer.xlsx" >/dev/null
run 'offer\.bdk' "${us[@]}" >/dev/null

: >"$tmp/us"
: >"$tmp/lo"
for ((i = 0; i < runs; i++)); do
  run 'offer\.bdk' "${us[@]}" >>"$tmp/us"
  [ -n "$calc" ] && run 'offer\.xlsx' "${lo[@]}" "$tmp/offer.xlsx" >>"$tmp/lo"
done

median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }
ours=$(median "$tmp/us")
printf '%-54s %s\n' "bdSotex, 100k offer, start to the document's window" "$(tr '\n' ' ' <"$tmp/us")"
printf '%-54s %6s s wall\n' "bdSotex median" "$ours"
[ -n "$calc" ] || exit 0
theirs=$(median "$tmp/lo")
printf '%-54s %s\n' "LibreOffice Calc, 100k x 9 .xlsx, start to its window" "$(tr '\n' ' ' <"$tmp/lo")"
printf '%-54s %6s s wall\n' "LibreOffice Calc median" "$theirs"
awk -v lo="$theirs" -v us="$ours" 'BEGIN { printf "LibreOffice / bdSotex: %.1f times the wall time\n", lo / us }'
