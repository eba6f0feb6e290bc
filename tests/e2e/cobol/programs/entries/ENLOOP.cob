      *> ENLOOP: runs its loop body as often as asked.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENLOOP.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-SUM                     BINARY-LONG VALUE 0.
       LINKAGE SECTION.
       01  LK-TIMES                   BINARY-LONG.
       PROCEDURE DIVISION USING LK-TIMES.
           PERFORM LOOP-BODY LK-TIMES TIMES
           GOBACK.
       LOOP-BODY.
           ADD 1 TO WS-SUM.
