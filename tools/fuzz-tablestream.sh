#!/usr/bin/env bash
# Fuzzes the table-stream reader (kept for the old command):
#   tools/fuzz-tablestream.sh [SECONDS]      (default 60)
# the same as tools/fuzz.sh tablestream [SECONDS].
exec "$(dirname "${BASH_SOURCE[0]}")/fuzz.sh" tablestream "$@"
