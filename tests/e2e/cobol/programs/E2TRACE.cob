      *> E2TRACE: trace mode, 3 blocks. Reports the event 1000 + N,
      *> then N events N * 100 + 1 to N * 100 + N, then 999. Block 1
      *> at entry, block 2 per numbered event, block 3 at the end.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2TRACE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==3== ==:ITEMS:== BY ==3==.
       01  WS-I                       BINARY-LONG.
       01  WS-VALUE                   BINARY-LONG.
       LINKAGE SECTION.
       COPY QBBUFFER.
       01  LK-ARGUMENT                PIC 9.
       PROCEDURE DIVISION USING LK-ARGUMENT.
           MOVE "20260101000004" TO QB-PCB-TIMESTAMP
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           COMPUTE WS-VALUE = 1000 + LK-ARGUMENT
           COPY QBTRACE REPLACING ==:V:== BY ==WS-VALUE==.
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > LK-ARGUMENT
               COPY QBCOUNT REPLACING ==:N:== BY ==2==.
               COMPUTE WS-VALUE = LK-ARGUMENT * 100 + WS-I
               COPY QBTRACE REPLACING ==:V:== BY ==WS-VALUE==.
           END-PERFORM
           COPY QBCOUNT REPLACING ==:N:== BY ==3==.
           COPY QBTRACE REPLACING ==:V:== BY ==999==.
           GOBACK.
