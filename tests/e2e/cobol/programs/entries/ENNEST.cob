      *> ENNEST: calls its nested program ENINNER as often as asked.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENNEST.
       DATA DIVISION.
       LINKAGE SECTION.
       01  LK-TIMES                   BINARY-LONG.
       PROCEDURE DIVISION USING LK-TIMES.
           PERFORM LK-TIMES TIMES
               CALL "ENINNER"
           END-PERFORM
           GOBACK.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENINNER.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ENTERED                 BINARY-LONG VALUE 0.
       PROCEDURE DIVISION.
           ADD 1 TO WS-ENTERED
           GOBACK.
       END PROGRAM ENINNER.
       END PROGRAM ENNEST.
