#!/usr/bin/env bash
# Peak resident memory of reading a settings file whose stored values are
# near the 64 MiB bound of a decoded value:
#   - `bdktool cfg get` of a plain (uncompressed) value of 63 MiB, which the
#     file holds as 126 MiB of hexadecimal text;
#   - `bdktool grid DOC --layout SETTINGS`, the start of the main window's
#     stand-in: the styles module reads the settings file, the module state
#     restores the grid layout (a compressed value that decodes to 60 MiB of
#     layout text, most of it lines of a band collection that name no band)
#     and saves the layouts and the file again at the end;
#   - the program itself (build/app/bdSotex, when built) started offscreen
#     on that settings file (a copy of it beside a copy of the program, as
#     the program finds its settings) and ended after 20 s, when its window
#     has long been restored; and on one that holds the same layout
#     uncompressed (120 MiB of hexadecimal text in the file).
# Each is run three times in a fresh process; prints the median peak MB, the
# file's size and the decoded size of its largest value. With OTHER (another
# bdktool, say one built from an older commit) the same files are measured
# with it too; a bdSotex beside OTHER is then started as well.
#
# Needs /usr/bin/time (Debian package time) and python3. Builds nothing:
# build first, then
#
#   bench/settings_memory.sh [BUILD_DIR [OTHER]]        (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/tools/bdktool/bdktool
runs=3
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
doc=$tmp/offer.bdk
"$tool" gen --type demand --items 100 "$doc" >/dev/null
section='TfrmAdmin\Components'
key=fraOffer.grdView

# The layout the stand-in saves, grown to 60 MiB with lines of its band
# collection numbered past the collection's count.
"$tool" grid "$doc" --layout "$tmp/small.ini" >/dev/null
"$tool" cfg get "$tmp/small.ini" "$section" "$key" >"$tmp/layout.hex"
python3 - "$tmp" "$key" <<'EOF'
import re
import sys
tmp, key = sys.argv[1], sys.argv[2]
layout = bytes.fromhex(open(f"{tmp}/layout.hex").read().strip()).decode("utf-8")
target = 60 * 1024 * 1024
head, sep, rest = layout.partition("[Collection1]\r\n")
assert sep, "the layout has no band collection"
lines, n, size = [], 0, len(layout.encode("utf-8"))
while size < target:
    line = f"Item{100000000 + n}.Caption=Pásmo, které v rozvržení není {n:08d}\r\n"
    lines.append(line)
    size += len(line.encode("utf-8"))
    n += 1
big = (head + sep + "".join(lines) + rest).encode("utf-8")
with open(f"{tmp}/big.hex", "w") as f:
    f.write(big.hex().upper())
# The same layout stored as it is (no header): the file holds its hex text.
small = open(f"{tmp}/small.ini", newline="").read()
plain_layout = re.sub(rf"(?m)^{re.escape(key)}=[^\r\n]*", lambda m: f"{key}={big.hex().upper()}", small, count=1)
assert plain_layout != small, "the layout's key is not in the settings file"
with open(f"{tmp}/plainlayout.ini", "w", newline="") as f:
    f.write(plain_layout)
# A plain value just under the bound: no header, stored as it is.
plain = (b"0123456789abcdef" * 4096) * 1008  # 63 MiB
with open(f"{tmp}/plain.ini", "w", newline="") as f:
    f.write(f"[{'TfrmAdmin'}\\Components]\r\nfraOffer.grdView=")
    f.write(plain.hex().upper())
    f.write("\r\n")
print(f"layout value: {len(big) / 1048576:.1f} MiB decoded; plain value: {len(plain) / 1048576:.1f} MiB")
EOF
cp "$tmp/small.ini" "$tmp/big.ini"
"$tool" cfg put "$tmp/big.ini" "$section" "$key" - <"$tmp/big.hex"
rm -f "$tmp/big.hex" "$tmp/layout.hex"
printf 'settings file with the layout: %.1f MB; with the plain value: %.1f MB\n' \
  "$(($(stat -c %s "$tmp/big.ini") / 1000))e-3" "$(($(stat -c %s "$tmp/plain.ini") / 1000))e-3"

# measure LABEL COMMAND...: the median peak MB of $runs fresh runs.
measure() {
  local label=$1 i
  shift
  : >"$tmp/peaks"
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%M' -o "$tmp/time" "$@" >/dev/null 2>"$tmp/stderr" ||
      { cat "$tmp/stderr" >&2; exit 1; }
    awk '{ printf "%.1f\n", $1 / 1024 }' "$tmp/time" >>"$tmp/peaks"
  done
  printf '%-50s %8s MB peak\n' "$label" "$(sort -n "$tmp/peaks" | sed -n "$(((runs + 1) / 2))p")"
}

# start LABEL PROGRAM SETTINGS: the program started beside a copy of SETTINGS.
start() {
  mkdir -p "$tmp/start"
  cp "$2" "$tmp/start/bdSotex"
  cp "$3" "$tmp/start/bdSotex.ini"
  measure "$1" bash -c 'timeout -s TERM 20 "$1"; [ $? -eq 124 ]' _ "$tmp/start/bdSotex"
}

for t in "$tool" ${2:+"$2"}; do
  echo "$t:"
  measure "  bdktool version (for reference)" "$t" version
  measure "  cfg get of the 63 MiB plain value" "$t" cfg get "$tmp/plain.ini" "$section" "$key"
  measure "  grid --layout, layout of 60 MiB" bash -c 'cp "$1" "$2" && exec "$3" grid "$4" --layout "$2"' _ \
    "$tmp/big.ini" "$tmp/run.ini" "$t" "$doc"
  app=$(dirname "$t")/bdSotex
  [ "$t" = "$tool" ] && app=$build/app/bdSotex
  if [ -x "$app" ]; then
    start "  bdSotex start, small settings (for reference)" "$app" "$tmp/small.ini"
    start "  bdSotex start, layout of 60 MiB" "$app" "$tmp/big.ini"
    start "  bdSotex start, the same layout uncompressed" "$app" "$tmp/plainlayout.ini"
  fi
done
