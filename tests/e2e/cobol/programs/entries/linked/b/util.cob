      *> UTILB: the other util.cob, with a block more than UTILA.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. UTILB.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ENTERED                 BINARY-LONG VALUE 0.
       PROCEDURE DIVISION.
           ADD 1 TO WS-ENTERED
           IF WS-ENTERED > 1
               DISPLAY "util b again"
           END-IF
           GOBACK.
