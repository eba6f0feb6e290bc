      *> E2BITS: bit-map mode, 10 blocks. Block 1 at every entry and
      *> block N + 1 for the argument N (1 to 9).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2BITS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==1== ==:ITEMS:== BY ==10==.
       LINKAGE SECTION.
       COPY QBBUFFER.
       01  LK-ARGUMENT                PIC 9.
       PROCEDURE DIVISION USING LK-ARGUMENT.
           MOVE "20260101000003" TO QB-PCB-TIMESTAMP
           COPY QBENTRY.
           COPY QBBIT REPLACING ==:N:== BY ==1==.
           EVALUATE LK-ARGUMENT
               WHEN 1 COPY QBBIT REPLACING ==:N:== BY ==2==.
               WHEN 2 COPY QBBIT REPLACING ==:N:== BY ==3==.
               WHEN 3 COPY QBBIT REPLACING ==:N:== BY ==4==.
               WHEN 4 COPY QBBIT REPLACING ==:N:== BY ==5==.
               WHEN 5 COPY QBBIT REPLACING ==:N:== BY ==6==.
               WHEN 6 COPY QBBIT REPLACING ==:N:== BY ==7==.
               WHEN 7 COPY QBBIT REPLACING ==:N:== BY ==8==.
               WHEN 8 COPY QBBIT REPLACING ==:N:== BY ==9==.
               WHEN 9 COPY QBBIT REPLACING ==:N:== BY ==10==.
           END-EVALUATE
           GOBACK.
