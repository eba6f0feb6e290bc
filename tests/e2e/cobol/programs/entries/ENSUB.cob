      *> ENSUB: a subprogram that counts its entries.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENSUB.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ENTERED                 BINARY-LONG VALUE 0.
       PROCEDURE DIVISION.
           ADD 1 TO WS-ENTERED
           IF WS-ENTERED = 100000
               DISPLAY "ENSUB entered 100000 times"
           END-IF
           GOBACK.
