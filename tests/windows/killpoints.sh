#!/bin/sh
# A run killed (TerminateProcess) at every file operation of its end of run, one kill point
# after another, on a results file that already holds runs: after each kill the next run
# restores the file from its journal (or finds the killed run complete), so the file always
# holds whole runs: as many calls and as many executions of block 1 as it has runs.
. "$(dirname "$0")/wine_host.sh"
ini "$work/qb.ini" '[QUILBRANE]' 'RESULT kill.qbr ACCUMULATE'
cd "$work"
export QUILBRANE="$(winname "$work/qb.ini")"
kp() { wine "$bin/killpoint.exe" "$@"; }
# Runs, calls of the program and the count of its block 1, from the results file.
figures() {
  od -An -v -tu1 kill.qbr | tr -s ' \n' '  ' | awk '{
    runs = $19 * 256 + $20
    calls = $(22 + 20 + 1) + $(22 + 21 + 1) * 256
    count = $(22 + 315 + 1) * 65536 + $(22 + 316 + 1) * 256 + $(22 + 317 + 1)
    print runs, calls, count }'
}
kp 0 >/dev/null && kp 0 >/dev/null || fail "first runs"
[ "$(figures)" = "2 2 2" ] || fail "two runs give $(figures)"
point=1
restores=0
while :; do
  before=$(figures | cut -d' ' -f1)
  out=$(kp $point) || true
  case $out in *"completed after"*) break ;; esac
  after=$(kp 0) || fail "the run after kill point $point"
  case $after in *"restored from its journal"*) restores=$((restores + 1)) ;; esac
  set -- $(figures)
  [ "$1" -eq "$2" ] && [ "$1" -eq "$3" ] || fail "kill point $point left runs/calls/count $*"
  [ "$1" -eq $((before + 1)) ] || [ "$1" -eq $((before + 2)) ] ||
    fail "kill point $point: $1 runs after $before"
  [ ! -e kill.qbr-journal ] || fail "journal left after the run following kill point $point"
  echo "kill point $point: file restored or complete, $1 runs"
  point=$((point + 1))
  [ $point -le 40 ] || fail "more than 40 file operations"
done
[ $point -gt 3 ] || fail "only $((point - 1)) kill points"
[ $restores -gt 0 ] || fail "no kill point left a journal to restore from"
echo "killpoints: $((point - 1)) kill points, each followed by a whole file; $restores restores"
