      *> ENREC marked by hand: calls itself until it is as many levels
      *> deep as asked.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENREC RECURSIVE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==1==.
       LOCAL-STORAGE SECTION.
       01  LS-NEXT                    BINARY-LONG.
       LINKAGE SECTION.
       COPY QBBUFFER.
       01  LK-LEVEL                   BINARY-LONG.
       01  LK-DEPTH                   BINARY-LONG.
       PROCEDURE DIVISION USING LK-LEVEL LK-DEPTH.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           IF LK-LEVEL < LK-DEPTH
               COMPUTE LS-NEXT = LK-LEVEL + 1
               CALL "ENREC" USING LS-NEXT LK-DEPTH
           END-IF
           GOBACK.
