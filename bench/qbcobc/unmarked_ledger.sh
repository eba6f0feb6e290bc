#!/bin/sh
# Copies the sample ledger's sources into FOLDER without their hand-placed markers, so that
# the benchmarks can build it plainly and with qbcobc alike: the marker copybooks' lines go,
# and a marker that is an arm's only statement becomes CONTINUE, so that no arm is left
# empty and none merges with the next WHEN.
# Usage: unmarked_ledger.sh FOLDER
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
for source in "$root"/examples/ledger/*.cob "$root"/examples/ledger/*.cpy; do
  sed -E -e '/COPY QB(BLOCK|BUFFER|ENTRY)/d' \
         -e 's/^( *)COPY QB(COUNT|BIT|TRACE) .*$/\1CONTINUE/' \
         "$source" > "$1/$(basename "$source")"
done
