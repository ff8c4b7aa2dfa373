#!/usr/bin/env bash
# Cold figures, as a user starts the program: `bdktool resave` of a
# 100,000-item offer and of a 100,000-item drawdown with 12 periods, each five
# times in a fresh process, as the median CPU seconds (user + system) and the
# median peak resident memory. With LibreOffice installed, also LibreOffice
# Calc converting the offer's view rows (9 columns) from .xlsx to .csv, and
# how many times faster the offer's resave is.
#
# Builds nothing: build first (Release), then
#
#   bench/cold.sh [BUILD_DIR]        (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/tools/bdktool/bdktool
runs=5
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$tool" gen --type demand --items 100000 "$tmp/offer.bdk"
"$tool" gen --type pump --items 100000 --periods 12 "$tmp/drawdown.bdk"

# measure LABEL RUNS COMMAND...: prints LABEL, the median CPU seconds and
# peak MB of RUNS fresh runs, and leaves the CPU median in $cpu.
measure() {
  local label=$1 n=$2
  shift 2
  local i
  : >"$tmp/times"
  for ((i = 0; i < n; i++)); do
    /usr/bin/time -f '%U %S %M' -o "$tmp/time" "$@" >/dev/null 2>"$tmp/stderr" ||
      { cat "$tmp/stderr" >&2; exit 1; }
    awk '{ printf "%.2f %.1f\n", $1 + $2, $3 / 1024 }' "$tmp/time" >>"$tmp/times"
  done
  cpu=$(cut -d' ' -f1 "$tmp/times" | sort -n | sed -n "$(((n + 1) / 2))p")
  local mb
  mb=$(cut -d' ' -f2 "$tmp/times" | sort -n | sed -n "$(((n + 1) / 2))p")
  printf '%-44s %6s s CPU  %7s MB peak\n' "$label" "$cpu" "$mb"
}

measure "bdktool resave, 100k offer" $runs "$tool" resave "$tmp/offer.bdk" "$tmp/out.bdk"
offer=$cpu
measure "bdktool resave, 100k x 12 drawdown" $runs "$tool" resave "$tmp/drawdown.bdk" "$tmp/out.bdk"

if command -v soffice >/dev/null 2>&1; then
  if [ ! -x "$build/bench/xlsx_rows" ]; then
    echo "no $build/bench/xlsx_rows (libxlsxwriter-dev): LibreOffice skipped" >&2
    exit 0
  fi
  "$tool" view "$tmp/offer.bdk" |
    "$build/bench/xlsx_rows" "$tmp/offer.xlsx" iteOrder iteCode descr iteUnit q unitPrice Price vatRate HSC_1
  lo=(soffice "-env:UserInstallation=file://$tmp/lo-profile" --headless --convert-to csv --outdir "$tmp" "$tmp/offer.xlsx")
  "${lo[@]}" >/dev/null 2>&1 # the first run sets up the profile
  measure "LibreOffice Calc, 100k x 9 .xlsx to .csv" 3 "${lo[@]}"
  awk -v lo="$cpu" -v us="$offer" 'BEGIN { printf "LibreOffice / offer resave: %.1f times the CPU\n", lo / us }'
fi
