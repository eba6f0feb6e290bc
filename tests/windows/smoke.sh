#!/bin/sh
# The C host loads quilbrane.dll with LoadLibraryW and records one run of two programs:
# the summary names both modules with their figures and the results file holds both
# entries, with the module's Windows path as file name.
. "$(dirname "$0")/wine_host.sh"
module PROGA.dll
module PROGB.dll
ini "$work/qb.ini" '[QUILBRANE]' 'RESULT results\smoke.qbr ACCUMULATE' 'LOGNAME results\smoke.log'
cd "$work"
for run in 1 2; do
  QUILBRANE=$(winname "$work/qb.ini") host \
    prog 0 "$(winname "$work/PROGA.dll")" 2 5 enter 0 hit 0 1 hit 0 3 2 enter 0 \
    prog 1 "$(winname "$work/PROGB.dll")" 1 10 enter 1 hit 1 10 >"$work/out$run.txt" 2>&1 ||
    fail "host exited with $?: $(cat "$work/out$run.txt")"
done
tr -d '\r' <"$work/out2.txt" >"$work/out.txt"
grep -q '^PROGA.dll *2 *5 *2 *3 *40.0% *4 *2 *3 *40.0%$' "$work/out.txt" || fail "PROGA line"
grep -q '^PROGB.dll *1 *10 *1 *9 *10.0% *2 *1 *9 *10.0%$' "$work/out.txt" || fail "PROGB line"
grep -q 'Run:   2' "$work/out.txt" || fail "run count"
[ -f results/smoke.qbr ] || fail "no results file"
# The header (22 bytes) and two entries of 315 bytes plus their buffers (15 and 3 bytes).
size=$(wc -c <results/smoke.qbr)
[ "$size" -eq $((22 + 315 + 15 + 315 + 3)) ] || fail "results file has $size bytes"
grep -aq 'Z:\\.*\\PROGA.dll' results/smoke.qbr || fail "file name of PROGA"
# The log has the summary lines, ended by carriage return and line feed.
grep -q "PROGA.dll.*$(printf '\r')\$" results/smoke.log || fail "log lines end in CRLF"
echo "smoke: passed"
