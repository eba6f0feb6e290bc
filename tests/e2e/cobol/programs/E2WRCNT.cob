      *> E2WRCNT: counts mode, 4 blocks, with markers that do not fit:
      *> block 2 is counted, then a bit marker for block 1 (wrong mode)
      *> and counts markers whose number is held in a field, 0 and 5
      *> (outside 1 to 4). Only block 2 may show a count, and the
      *> program's record before the buffer stays as registered.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2WRCNT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==4==.
       01  WS-BLOCK                   BINARY-LONG.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
           MOVE "20260101000006" TO QB-PCB-TIMESTAMP
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==2==.
           COPY QBBIT REPLACING ==:N:== BY ==1==.
           MOVE 0 TO WS-BLOCK
           COPY QBCOUNT REPLACING ==:N:== BY ==WS-BLOCK==.
           MOVE 5 TO WS-BLOCK
           COPY QBCOUNT REPLACING ==:N:== BY ==WS-BLOCK==.
           GOBACK.
