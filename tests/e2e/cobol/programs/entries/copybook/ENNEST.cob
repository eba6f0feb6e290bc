      *> ENNEST marked by hand: the outer and the nested program each
      *> hand the recorder a block of their own.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENNEST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==1==.
       LINKAGE SECTION.
       COPY QBBUFFER.
       01  LK-TIMES                   BINARY-LONG.
       PROCEDURE DIVISION USING LK-TIMES.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           PERFORM LK-TIMES TIMES
               CALL "ENINNER"
           END-PERFORM
           GOBACK.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENINNER.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==1==.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           GOBACK.
       END PROGRAM ENINNER.
       END PROGRAM ENNEST.
