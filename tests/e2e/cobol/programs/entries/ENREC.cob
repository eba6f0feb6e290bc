      *> ENREC: calls itself until it is as many levels deep as asked.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENREC RECURSIVE.
       DATA DIVISION.
       LOCAL-STORAGE SECTION.
       01  LS-NEXT                    BINARY-LONG.
       LINKAGE SECTION.
       01  LK-LEVEL                   BINARY-LONG.
       01  LK-DEPTH                   BINARY-LONG.
       PROCEDURE DIVISION USING LK-LEVEL LK-DEPTH.
           IF LK-LEVEL < LK-DEPTH
               COMPUTE LS-NEXT = LK-LEVEL + 1
               CALL "ENREC" USING LS-NEXT LK-DEPTH
           END-IF
           GOBACK.
