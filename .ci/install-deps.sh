#!/usr/bin/env bash
# Installs the Debian packages listed in .ci/packages.txt that are missing.
# Runs apt-get only when something is missing, so a second run installs nothing.
#
#   install-deps.sh          every package (building, running and the tests)
#   install-deps.sh --run    only what building and running need (the list
#                            before the line "[test]")
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${1:-}" = "--run" ]; then
  list=$(sed '/^\[test\]/,$d' "$here/packages.txt")
else
  list=$(grep -v '^\[test\]' "$here/packages.txt")
fi
mapfile -t wanted < <(grep -v '^\s*#' <<<"$list" | sed 's/\s//g' | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing+=("$p") ;;
  esac
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  echo "These packages are missing; install them as root: ${missing[*]}" >&2
  exit 1
fi
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
