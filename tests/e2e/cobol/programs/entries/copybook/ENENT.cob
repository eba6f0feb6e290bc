      *> ENENT marked by hand: the entry code at both entry points.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENENT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==1==.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           GOBACK.
       SECOND-ENTRY.
           ENTRY "ENENTB".
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           GOBACK.
