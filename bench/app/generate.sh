#!/bin/sh
# Writes the sources of the benchmark application: a main program MAINAPP that calls
# MODULES modules M001, M002, ... once each, every module a paragraph that performs
# PARAGRAPHS paragraphs once each. Two versions of each module: plain/ as written, and
# recorded/ with the recorder's entry code and one execution count per paragraph
# (counting mode 2, one item per paragraph).
# Usage: generate.sh OUTPUT-DIRECTORY [MODULES [PARAGRAPHS]]
set -eu
out=$1
modules=${2:-200}
paragraphs=${3:-50}
mkdir -p "$out/plain" "$out/recorded"

module_name() { printf 'M%03d' "$1"; }

write_module() {  # write_module NUMBER RECORDED(0|1) FILE
  name=$(module_name "$1")
  {
    printf '       IDENTIFICATION DIVISION.\n'
    printf '       PROGRAM-ID. %s.\n' "$name"
    printf '       DATA DIVISION.\n'
    printf '       WORKING-STORAGE SECTION.\n'
    if [ "$2" = 1 ]; then
      printf '       COPY QBBLOCK REPLACING ==:MODE:== BY ==2==\n'
      printf '                              ==:ITEMS:== BY ==%d==.\n' "$paragraphs"
    fi
    printf '       01  WS-TOTAL                PIC 9(9) VALUE 0.\n'
    if [ "$2" = 1 ]; then
      printf '       LINKAGE SECTION.\n'
      printf '       COPY QBBUFFER.\n'
    fi
    printf '       PROCEDURE DIVISION.\n'
    printf '       MAIN-PARAGRAPH.\n'
    if [ "$2" = 1 ]; then printf '           COPY QBENTRY.\n'; fi
    p=1
    while [ "$p" -le "$paragraphs" ]; do
      printf '           PERFORM P%03d\n' "$p"
      p=$((p + 1))
    done
    printf '           GOBACK.\n'
    p=1
    while [ "$p" -le "$paragraphs" ]; do
      printf '       P%03d.\n' "$p"
      if [ "$2" = 1 ]; then
        printf '           COPY QBCOUNT REPLACING ==:N:== BY ==%d==.\n' "$p"
      fi
      printf '           ADD %d TO WS-TOTAL.\n' "$p"
      p=$((p + 1))
    done
  } >"$3"
}

m=1
while [ "$m" -le "$modules" ]; do
  name=$(module_name "$m")
  write_module "$m" 0 "$out/plain/$name.cob"
  write_module "$m" 1 "$out/recorded/$name.cob"
  m=$((m + 1))
done

{
  printf '       IDENTIFICATION DIVISION.\n'
  printf '       PROGRAM-ID. MAINAPP.\n'
  printf '       PROCEDURE DIVISION.\n'
  m=1
  while [ "$m" -le "$modules" ]; do
    printf '           CALL "%s"\n' "$(module_name "$m")"
    m=$((m + 1))
  done
  printf '           STOP RUN.\n'
} >"$out/MAINAPP.cob"
