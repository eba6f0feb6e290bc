#!/bin/bash
# What one block marker costs, form by form: a COBOL loop runs ten markers of one form
# ITERATIONS times (default 10000000) on a buffer addressed through the LINKAGE SECTION,
# as instrumented programs hold it; prints seconds and nanoseconds per marker, the empty
# loop's time taken off. Run by hand: bench/qbcobc/marker_cost.sh [COBC-OPTION...]
set -euo pipefail
iterations=${ITERATIONS:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The forms: name, then the marker text with NN for the cell's number and LOWNN for the
# number of its last (low-order) byte.
forms=(
  "loop-only|CONTINUE"
  "counts-as-generated|IF CELL-LOW (NN) < 255 ADD 1 TO CELL-LOW (NN) END-ADD ELSE IF CELL (NN) < 16777215 ADD 1 TO CELL (NN) END-ADD END-IF END-IF"
  "counts-whole-cell|IF CELL (NN) < 16777215 ADD 1 TO CELL (NN) END-ADD END-IF"
  "counts-add-only|ADD 1 TO CELL (NN) END-ADD"
  "hits-numeric-move|MOVE 1 TO CELL (NN)"
  "hits-three-bytes|MOVE X\"000001\" TO CELL-X (NN)"
  "hits-low-byte|MOVE X\"01\" TO BYTE-X (LOWNN)"
)

seconds() {
  local TIMEFORMAT='%3U'
  { time "$@" >/dev/null 2>&1; } 2>&1
}

base=0
printf '%-24s %10s %12s\n' form "user s" "ns/marker"
for entry in "${forms[@]}"; do
  name=${entry%%|*}
  text=${entry#*|}
  {
    echo "IDENTIFICATION DIVISION."
    echo "PROGRAM-ID. MARKERS."
    echo "DATA DIVISION."
    echo "WORKING-STORAGE SECTION."
    echo "01 STORE PIC X(60) VALUE LOW-VALUES."
    echo "01 I PIC 9(9) COMP-5 VALUE 0."
    echo "LINKAGE SECTION."
    echo "01 BUF."
    echo "   05 CELL PIC X(3) COMP-X OCCURS 20 TIMES."
    echo "01 BUF-X REDEFINES BUF."
    echo "   05 CELL-X PIC X(3) OCCURS 20 TIMES."
    echo "01 BUF-B REDEFINES BUF."
    echo "   05 CELL-B OCCURS 20 TIMES."
    echo "      10 FILLER PIC X(2)."
    echo "      10 CELL-LOW PIC X COMP-X."
    echo "01 BUF-Y REDEFINES BUF."
    echo "   05 BYTE-X PIC X OCCURS 60 TIMES."
    echo "PROCEDURE DIVISION."
    echo "    SET ADDRESS OF BUF TO ADDRESS OF STORE"
    echo "    PERFORM VARYING I FROM 1 BY 1 UNTIL I > $iterations"
    for n in 1 2 3 4 5 6 7 8 9 10; do
      line=${text//LOWNN/$((3 * n))}
      echo "        ${line//NN/$n}"
    done
    echo "    END-PERFORM"
    echo "    DISPLAY CELL (1)"
    echo "    STOP RUN."
  } > "$work/$name.cob"
  cobc -x -free "$@" -o "$work/$name" "$work/$name.cob"
  "$work/$name" >/dev/null
  best=
  for run in 1 2 3; do
    s=$(seconds "$work/$name")
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
  done
  [ "$name" = loop-only ] && base=$best
  printf '%-24s %10s %12s\n' "$name" "$best" \
    "$(awk -v s="$best" -v b="$base" -v n="$iterations" 'BEGIN { printf "%.2f", (s - b) * 1e9 / (n * 10) }')"
done
