# Shared by the Windows scenario scripts (sourced): running the C host under Wine in a
# scratch folder, and Windows names for Unix paths.
set -eu
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qbwin.XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
# The Windows name of a Unix path: Wine maps the Unix root to drive Z:.
winname() { printf 'Z:%s' "$1" | tr / '\\'; }
# A program module named as a program: a copy of qbprog.dll.
module() { cp "$bin/qbprog.dll" "$work/$1"; }
host() { wine "$bin/qbhost.exe" lib "$(winname "$bin/quilbrane.dll")" "$@"; }
fail() { printf 'FAILED: %s\n' "$*"; exit 1; }
# CRLF ini file from lines.
ini() { out=$1; shift; printf '%s\r\n' "$@" >"$out"; }
