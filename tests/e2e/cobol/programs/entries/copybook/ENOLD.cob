      *> ENOLD marked by hand with the copybooks: what a program that
      *> calls the recorder at every entry records.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENOLD.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==1==.
       01  WS-ENTERED                 BINARY-LONG VALUE 0.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           ADD 1 TO WS-ENTERED
           GOBACK.
