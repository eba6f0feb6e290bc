#!/bin/sh
# The end of the demo: the source-level reports of a results file, an HTML report folder
# and an LCOV tracefile, from the block maps beside the modules (and, with MAP-DIR, every
# map there, so that modules that never ran count as not executed).
# Usage: demo_reports.sh QBR RESULTS OUTPUT-DIRECTORY [MAP-DIR]
set -eu

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 QBR RESULTS OUTPUT-DIRECTORY [MAP-DIR]" >&2
  exit 2
fi
qbr=$1
results=$2
out=$3
map_dir=${4:-}
mkdir -p "$out"

# qbr report with the given options, the map folder when there is one, and the results.
report() {
  if [ -n "$map_dir" ]; then
    "$qbr" report "$@" --map-dir "$map_dir" "$results"
  else
    "$qbr" report "$@" "$results"
  fi
}

echo
echo "---- Source-level coverage ----"
report --format html -o "$out/report"
report --format lcov -o "$out/ledger.info" >/dev/null
echo "HTML report:  $out/report/index.html"
echo "LCOV file:    $out/ledger.info"
