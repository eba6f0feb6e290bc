      *> ENENT: a module with a second entry point, ENENTB.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENENT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ENTERED                 BINARY-LONG VALUE 0.
       PROCEDURE DIVISION.
           ADD 1 TO WS-ENTERED
           GOBACK.
       SECOND-ENTRY.
           ENTRY "ENENTB".
           ADD 1 TO WS-ENTERED
           GOBACK.
