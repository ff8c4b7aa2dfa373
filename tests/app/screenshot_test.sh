#!/usr/bin/env bash
# tools/screenshot.sh on the built program, writing its pictures into docs/
# (they are to be looked at): it waits for each document's window and fails
# on a blank picture; each PNG must then be there.
#   screenshot_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
BDK_BUILD_DIR=$2 "$1/tools/screenshot.sh" "$1/docs"
for name in screenshot.png screenshot-drawdown.png screenshot-offer-100k.png; do
  [ "$(head -c 8 "$1/docs/$name" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
    || { echo "AppScreenshot: $name: no PNG written" >&2; exit 1; }
done
