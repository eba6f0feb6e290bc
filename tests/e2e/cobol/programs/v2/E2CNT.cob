      *> E2CNT recompiled: the same program with another time stamp.
      *> Counts mode, 4 blocks, as programs/E2CNT.cob.
      *>
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2CNT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==4==.
       LINKAGE SECTION.
       COPY QBBUFFER.
       01  LK-ARGUMENT                PIC 9.
       PROCEDURE DIVISION USING LK-ARGUMENT.
           MOVE "20260202000002" TO QB-PCB-TIMESTAMP
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           IF LK-ARGUMENT = 1 OR LK-ARGUMENT = 3
               COPY QBCOUNT REPLACING ==:N:== BY ==2==.
           END-IF
           IF LK-ARGUMENT = 2 OR LK-ARGUMENT = 3
               COPY QBCOUNT REPLACING ==:N:== BY ==3==.
           END-IF
           IF LK-ARGUMENT = 9
               COPY QBCOUNT REPLACING ==:N:== BY ==4==.
           END-IF
           GOBACK.
