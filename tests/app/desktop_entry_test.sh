#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program under bin/, a valid
# desktop entry, and a MIME package that update-mime-database turns into a
# database mapping "x.bdk" to application/x-bdk. HOME and the XDG folders
# point into the temporary folder, so nothing is written outside it.
#   desktop_entry_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/bdsotex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME"
prefix=$work/prefix
fail() { echo "AppDesktopEntry: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/bdSotex" ] || fail "no bin/bdSotex"
entry=$prefix/share/applications/bdsotex.desktop
[ -f "$entry" ] || fail "no share/applications/bdsotex.desktop"
[ -f "$prefix/share/icons/hicolor/scalable/apps/bdsotex.svg" ] || fail "no icon"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
for line in "Name=bdSotex" "Comment=doplněk systému Bildora 4" "Exec=bdSotex %f -SHELL" \
            "MimeType=application/x-bdk;" "Categories=Office;"; do
  grep -qxF "$line" "$entry" || fail "the entry lacks \"$line\""
done
package=$prefix/share/mime/packages/bdsotex.xml
grep -qF "<comment>Dokument poptávek systému Bildora</comment>" "$package" || fail "the MIME package lacks its comment"

update-mime-database "$prefix/share/mime"
# the glob database: weight:type:pattern
type=$(awk -F: '$3 == "*.bdk" { print $2 }' "$prefix/share/mime/globs2")
[ "$type" = "application/x-bdk" ] || fail "x.bdk maps to \"$type\""
[ -z "$(ls -A "$HOME")" ] || fail "something was written to HOME"
echo "AppDesktopEntry: x.bdk -> $type"
