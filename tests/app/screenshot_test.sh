#!/usr/bin/env bash
# tools/screenshot.sh on the built program: it waits for the window titled
# "demand.bdk - bdSotex - doplněk systému Bildora 4" and fails on a blank
# picture; the PNG must then be there.
#   screenshot_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/bdsotex-shot-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
BDK_BUILD_DIR=$2 "$1/tools/screenshot.sh" "$work/screenshot.png"
[ "$(head -c 8 "$work/screenshot.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
  || { echo "AppScreenshot: no PNG written" >&2; exit 1; }
