#!/bin/sh
# The sample ledger application recorded three times: compiles its COBOL modules, which
# hold no coverage markers, with qbcobc (which instruments them and writes a block map
# beside each module), runs one day's transactions per run against the built library and
# shows what the runs recorded. Everything it writes goes under OUTPUT-DIRECTORY.
# Usage: demo.sh LIBRARY QBCOBC QBR OUTPUT-DIRECTORY
set -eu

if [ $# -ne 4 ]; then
  echo "usage: $0 LIBRARY QBCOBC QBR OUTPUT-DIRECTORY" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
library=$(absolute "$1")
qbcobc=$(absolute "$2")
qbr=$(absolute "$3")
out=$4

if ! command -v cobc >/dev/null 2>&1; then
  echo "demo: cobc not found; install GnuCOBOL (Debian: apt-get install gnucobol3)" >&2
  exit 1
fi
for built in "$library" "$qbcobc" "$qbr"; do
  if [ ! -f "$built" ]; then
    echo "demo: $built not found; build first (make build)" >&2
    exit 1
  fi
done

# Only what an earlier demo left goes, so that the three runs below start a new results
# file: OUTPUT-DIRECTORY may be a folder that holds other things too.
mkdir -p "$out/bin"
out=$(cd "$out" && pwd)
rm -rf "$out/bin" "$out/results" "$out/trace.out" "$out/report" "$out/ledger.info"
mkdir "$out/bin"

echo "Compiling the ledger application with qbcobc into $out/bin"
cd "$out"
"$qbcobc" -x -I "$here/ledger" -o bin/ledger "$here/ledger/LEDGER.cob"
for module in LGCHECK LGPOST LGAUDIT LGREPORT; do
  "$qbcobc" -m -I "$here/ledger" -o "bin/$module.so" "$here/ledger/$module.cob"
done

run=0
for day in day1 day2 day3; do
  run=$((run + 1))
  echo
  echo "---- Run $run: ledger $day.txt ----"
  status=0
  COB_PRE_LOAD="$library" COB_LIBRARY_PATH="$out/bin" QUILBRANE="$here/quilbrane.ini" \
    ./bin/ledger "$here/ledger/data/$day.txt" || status=$?
  # The ledger ends with 4 when it rejected or refused transactions; that is part of the
  # story, not a failure of the demo.
  if [ "$status" -ne 0 ] && [ "$status" -ne 4 ]; then
    echo "demo: run $run ended with status $status" >&2
    exit 1
  fi
done

echo
echo "---- What the three runs recorded, block by block ----"
"$qbr" show results/ledger.qbr

# The same results on the source lines: an HTML report and an LCOV tracefile. Every map
# in bin/ counts, so a module that never ran would show as not executed.
sh "$here/demo_reports.sh" "$qbr" "$out/results/ledger.qbr" "$out" "$out/bin"

echo
echo "Results file: $out/results/ledger.qbr"
echo "Log file:     $out/results/ledger.log"
echo "Block maps:   $out/bin/*.qbmap (which program, paragraph and lines each block is)"
echo "qbr:          $qbr"
echo "  for example: cd $out && $qbr summary results/ledger.qbr"
