#!/usr/bin/env bash
# Installs the Debian packages listed in .ci/packages.txt that are missing, and
# generates the Czech locale (cs_CZ.UTF-8) the format tests compare with C.
# Does only what is missing, so a second run changes nothing.
#
#   install-deps.sh          every package (building, running and the tests)
#   install-deps.sh --run    only what building and running need (the list
#                            before the line "[test]")
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run_only=0
if [ "${1:-}" = "--run" ]; then
  run_only=1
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
has_czech_locale() {
  [ $run_only -eq 1 ] || locale -a 2>/dev/null | grep -qiE '^cs_CZ\.utf-?8$'
}
if [ ${#missing[@]} -eq 0 ] && has_czech_locale; then
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  [ ${#missing[@]} -eq 0 ] || echo "These packages are missing; install them as root: ${missing[*]}" >&2
  has_czech_locale || echo "The locale cs_CZ.UTF-8 is missing; as root: add \"cs_CZ.UTF-8 UTF-8\" to /etc/locale.gen and run locale-gen" >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${SUDO[@]}" apt-get update -q
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi
if ! has_czech_locale; then
  echo "Generating the locale cs_CZ.UTF-8"
  if ! grep -qE '^\s*cs_CZ\.UTF-8\s+UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'cs_CZ.UTF-8 UTF-8' | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${SUDO[@]}" locale-gen
fi
