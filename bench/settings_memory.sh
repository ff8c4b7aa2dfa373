#!/usr/bin/env bash
# Peak resident memory of reading and writing settings files of every shape:
#
# 1. Stored values near the 64 MiB bound of a decoded value:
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
#
# 2. Whole sessions of the program on settings files of every size and shape
#    (build/bench/session/bdSotexSession: main() of the program, its window
#    closed by itself once shown; it reports the peak of the start and the
#    peak of the close, see bench/session/bdSotexSession.cpp), each file
#    beside a copy of it, HOME and the XDG folders in a temporary folder:
#   - small settings (the baseline), the 60 MiB layout, the same layout
#     uncompressed, the 63 MiB plain value;
#   - a plain stored value of 120 MiB (over the 64 MiB bound: damaged);
#   - a value of 200 MiB that the start reads ("Version"), and one in the
#     section the close writes to;
#   - the same two at 256 MiB, a value of 1 GiB (files over 256 MiB, which
#     the program does not read);
#   - 3 million short lines: keys in the section the start reads, keys in
#     the section the close writes to, lines without "=", section headers;
#   - 100 MB of UTF-16 text holding one lone surrogate.
#   For each it prints the file's size, the start's and the close's peak and
#   how far the higher one lies above the baseline, in sizes of the file.
#
# Each is run three times in a fresh process; prints the median peak MB.
# With OTHER (another bdktool, say one built from an older commit) the same
# files are measured with it too; a bdSotex and a bdSotexSession beside
# OTHER are then started as well. The files take about 2.5 GB in $TMPDIR.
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

# The files of the sessions: each begins with the program's own version, so
# that the stored layouts are kept (an older or missing version erases them).
python3 - "$tmp" "$("$tool" version | tr -d '\r\n')" <<'EOF'
import sys
tmp, version = sys.argv[1], sys.argv[2]
MiB = 1 << 20
head = f"[bdSotex]\r\nVersion={version}\r\n".encode()

def value_file(name, section, key, size, block):
    """One value of `size` bytes made of `block`, after the program's head."""
    with open(f"{tmp}/{name}.ini", "wb") as f:
        f.write(head)
        if key != b"Version":
            f.write(b"[" + section + b"]\r\n")
        f.write(key + b"=")
        for _ in range(size // len(block)):
            f.write(block)
        f.write(b"\r\n")
        if key == b"Version":
            f.write(b"[" + section + b"]\r\n")

text = (b"Hodnota nastaven\xc3\xad, kter\xc3\xa1 nic neznamen\xc3\xa1. " * 30000)[:MiB]
assert len(text) == MiB
hexdigits = bytes(range(256)).hex().upper().encode() * 2048  # 1 MiB of hexadecimal text
comp = b"TfrmAdmin\\Components"
value_file("plain120", comp, b"fraOffer.grdView", 240 * MiB, hexdigits)  # 120 MiB of bytes
value_file("version200", b"bdSotex", b"Version", 200 * MiB, text)
value_file("close200", comp, b"fraOffer.other", 200 * MiB, text)
value_file("version256", b"bdSotex", b"Version", 256 * MiB, text)
value_file("close256", comp, b"fraOffer.other", 256 * MiB, text)
value_file("version1g", b"bdSotex", b"Version", 1024 * MiB, text)

N = 3_000_000
def lines(name, prefix, fmt):
    with open(f"{tmp}/{name}.ini", "wb") as f:
        f.write(head + prefix)
        for start in range(0, N, 100_000):
            f.write("".join(fmt.format(i) for i in range(start, start + 100_000)).encode())
lines("keys3m", b"", "k{:07d}=1\r\n")
lines("closekeys3m", b"[" + comp + b"]\r\n", "k{:07d}=1\r\n")
lines("plain3m", b"", "x{:07d}\r\n")
lines("sections3m", b"", "[s{:07d}]\r\n")

# 100 MB of UTF-16: the program's sections, a long section of short values,
# one of which holds a lone surrogate.
body, n, size = [], 0, 2
while size < 100_000_000:
    line = f"Položka{n:07d}=Hodnota položky číslo {n:07d}"
    body.append(line)
    size += 2 * (len(line) + 2)
    n += 1
body[len(body) // 2] += "\ud800"
wide = "\r\n".join([f"[bdSotex]", f"Version={version}", "[TfrmAdmin\\Components]"] + body) + "\r\n"
with open(f"{tmp}/utf16.ini", "wb") as f:
    f.write(b"\xff\xfe" + wide.encode("utf-16-le", "surrogatepass"))
EOF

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

# start LABEL PROGRAM SETTINGS: the program started beside a copy of SETTINGS
# (its file association goes into a home folder of its own).
start() {
  mkdir -p "$tmp/start/home"
  cp "$2" "$tmp/start/bdSotex"
  cp "$3" "$tmp/start/bdSotex.ini"
  HOME=$tmp/start/home XDG_CONFIG_HOME=$tmp/start/home/.config XDG_DATA_HOME=$tmp/start/home/.local/share \
    measure "$1" bash -c 'timeout -s TERM 20 "$1"; [ $? -eq 124 ]' _ "$tmp/start/bdSotex"
  rm -rf "$tmp/start"
}

# session LABEL PROGRAM SETTINGS: a whole session beside a copy of SETTINGS,
# $runs times; prints the medians of the start's and the close's peaks, and
# the higher one above the baseline (the small file's start) in sizes of
# the file. The first call is the baseline.
baseline=
session() {
  local label=$1 program=$2 settings=$3 i
  local size
  size=$(stat -c %s "$settings")
  : >"$tmp/starts"
  : >"$tmp/closes"
  for ((i = 0; i < runs; i++)); do
    rm -rf "$tmp/session"
    mkdir -p "$tmp/session/home"
    cp "$program" "$tmp/session/bdSotex"
    cp "$settings" "$tmp/session/bdSotex.ini"
    HOME=$tmp/session/home XDG_CONFIG_HOME=$tmp/session/home/.config XDG_DATA_HOME=$tmp/session/home/.local/share \
      XDG_CACHE_HOME=$tmp/session/home/.cache XDG_RUNTIME_DIR=$tmp/session \
      "$tmp/session/bdSotex" >/dev/null 2>"$tmp/stderr" || { cat "$tmp/stderr" >&2; exit 1; }
    sed -n 's/^start-peak-mb //p' "$tmp/stderr" >>"$tmp/starts"
    sed -n 's/^close-peak-mb //p' "$tmp/stderr" >>"$tmp/closes"
  done
  local mid=$(((runs + 1) / 2)) s c
  s=$(sort -n "$tmp/starts" | sed -n "${mid}p")
  c=$(sort -n "$tmp/closes" | sed -n "${mid}p")
  [ -n "$baseline" ] || baseline=$s
  local message=
  grep -q '^message: ' "$tmp/stderr" && message=" (message: $(sed -n 's/^message: //p' "$tmp/stderr" | head -1 | cut -c1-60)…)"
  awk -v l="$label" -v f="$size" -v s="$s" -v c="$c" -v b="$baseline" -v m="$message" 'BEGIN {
    p = s > c ? s : c
    ratio = f < 1048576 ? "     -" : sprintf("%6.2f", (p - b) / (f / 1048576))
    printf "  %-46s %8.1f MB file %8.1f start %8.1f close %s x file%s\n", l, f / 1048576, s, c, ratio, m }'
  rm -rf "$tmp/session"
}

for t in "$tool" ${2:+"$2"}; do
  echo "$t:"
  measure "  bdktool version (for reference)" "$t" version
  measure "  cfg get of the 63 MiB plain value" "$t" cfg get "$tmp/plain.ini" "$section" "$key"
  measure "  grid --layout, layout of 60 MiB" bash -c 'cp "$1" "$2" && exec "$3" grid "$4" --layout "$2"' _ \
    "$tmp/big.ini" "$tmp/run.ini" "$t" "$doc"
  app=$(dirname "$t")/bdSotex
  driver=$(dirname "$t")/bdSotexSession
  if [ "$t" = "$tool" ]; then
    app=$build/app/bdSotex
    driver=$build/bench/session/bdSotexSession
  fi
  if [ -x "$app" ]; then
    start "  bdSotex start, small settings (for reference)" "$app" "$tmp/small.ini"
    start "  bdSotex start, layout of 60 MiB" "$app" "$tmp/big.ini"
    start "  bdSotex start, the same layout uncompressed" "$app" "$tmp/plainlayout.ini"
  fi
  if [ -x "$driver" ]; then
    echo "  sessions (peak MB of the start and of the close):"
    baseline=
    session "small settings (the baseline)" "$driver" "$tmp/small.ini"
    session "layout of 60 MiB" "$driver" "$tmp/big.ini"
    session "the same layout uncompressed" "$driver" "$tmp/plainlayout.ini"
    session "plain stored value of 63 MiB" "$driver" "$tmp/plain.ini"
    session "plain stored value of 120 MiB" "$driver" "$tmp/plain120.ini"
    session "value of 200 MiB read at the start" "$driver" "$tmp/version200.ini"
    session "value of 200 MiB where the close writes" "$driver" "$tmp/close200.ini"
    session "value of 256 MiB read at the start" "$driver" "$tmp/version256.ini"
    session "value of 256 MiB where the close writes" "$driver" "$tmp/close256.ini"
    session "value of 1 GiB" "$driver" "$tmp/version1g.ini"
    session "3 million keys read at the start" "$driver" "$tmp/keys3m.ini"
    session "3 million keys where the close writes" "$driver" "$tmp/closekeys3m.ini"
    session "3 million lines without =" "$driver" "$tmp/plain3m.ini"
    session "3 million sections" "$driver" "$tmp/sections3m.ini"
    session "100 MB of UTF-16, a lone surrogate" "$driver" "$tmp/utf16.ini"
  fi
done
