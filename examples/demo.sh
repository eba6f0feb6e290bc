#!/bin/sh
# The sample ledger application recorded three times: compiles the COBOL modules with
# cobc, runs one day's transactions per run against the built library and shows where the
# results, the log and the trace went, and, given qbr, how to look at them again.
# Everything it writes goes under OUTPUT-DIRECTORY.
# Usage: demo.sh LIBRARY OUTPUT-DIRECTORY [QBR]
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 LIBRARY OUTPUT-DIRECTORY [QBR]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
library=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2

if ! command -v cobc >/dev/null 2>&1; then
  echo "demo: cobc not found; install GnuCOBOL (Debian: apt-get install gnucobol3)" >&2
  exit 1
fi
qbr=""
if [ $# -eq 3 ]; then
  if [ ! -x "$3" ]; then
    echo "demo: $3 not found; build it first (make build)" >&2
    exit 1
  fi
  qbr=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
fi
if [ ! -f "$library" ]; then
  echo "demo: $library not found; build the library first (make build)" >&2
  exit 1
fi

# Only what an earlier demo left goes, so that the three runs below start a new results
# file: OUTPUT-DIRECTORY may be a folder that holds other things too.
mkdir -p "$out/bin"
out=$(cd "$out" && pwd)
rm -rf "$out/bin" "$out/results" "$out/trace.out"
mkdir "$out/bin"

echo "Compiling the ledger application into $out/bin"
cd "$out"
copybooks="-I $here/copybook -I $here/ledger"
cobc -x $copybooks -o bin/ledger "$here/ledger/LEDGER.cob"
for module in LGCHECK LGPOST LGAUDIT LGREPORT; do
  cobc -m $copybooks -o "bin/$module.so" "$here/ledger/$module.cob"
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
echo "Results file: $out/results/ledger.qbr"
echo "Log file:     $out/results/ledger.log"
echo "Trace file:   $out/trace.out"
if [ -n "$qbr" ]; then
  echo "qbr:          $qbr"
  echo "  for example: cd $out && $qbr summary results/ledger.qbr"
fi
