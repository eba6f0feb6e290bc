#!/bin/sh
# Results and log names as Windows users write them: a drive letter with backslashes, with
# forward slashes, a long-path (\\?\) prefix, blanks and characters that are not ASCII
# (UTF-8 bytes in the ini file, UTF-16 on disk), a results folder created below one that
# exists; and the program's file name still absolute after the host changed directory.
. "$(dirname "$0")/wine_host.sh"
module PROGA.dll
mkdir "$work/level1" "$work/elsewhere"
W=$(winname "$work")
check() {  # check UNIX-PATH-OF-RESULTS DESCRIPTION
  [ -f "$1" ] || fail "$2: no results file $1; $(cat "$work/out.txt")"
  grep -aq "$(printf '%s' "$W" | sed 's/\\/\\\\/g')\\\\PROGA.dll" "$1" || fail "$2: module name"
  echo "$2: $1"
}
record() {  # record INI-LINES (one per line) [HOST COMMANDS...]
  lines=$1
  shift
  printf '[QUILBRANE]\n%s\n' "$lines" | sed 's/$/\r/' >"$work/qb.ini"
  (cd "$work" && QUILBRANE="$W\\qb.ini" host prog 0 "$W\\PROGA.dll" 2 3 "$@" enter 0 hit 0 1 \
    >"$work/out.txt" 2>&1) || fail "host for $lines: $(cat "$work/out.txt")"
}
name=$(printf 'r\303\251sultat \342\202\254.qbr')  # résultat €.qbr in UTF-8
record "RESULT \"$W\\level1\\new folder\\$name\""
check "$work/level1/new folder/résultat €.qbr" "drive letter, blanks, not ASCII, new folder"
record "RESULT $(printf '%s' "$W" | tr '\\' /)/level1/fwd/run.qbr"
check "$work/level1/fwd/run.qbr" "drive letter with forward slashes"
# In RESULT a "?" numbers the runs, so the long-path prefix can only be given to LOGNAME.
record "RESULT $W\\level1\\withlog.qbr
LOGNAME \\\\?\\$W\\level1\\long\\run.log"
check "$work/level1/withlog.qbr" "results beside a log named with a long-path prefix"
grep -q 'PROGA.dll' "$work/level1/long/run.log" || fail "no log through the long-path prefix"
record "RESULT rel\\run.qbr" chdir "$W\\elsewhere"
check "$work/elsewhere/rel/run.qbr" "relative name after a change of directory"
echo "paths: passed"
