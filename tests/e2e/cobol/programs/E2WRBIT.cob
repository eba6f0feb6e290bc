      *> E2WRBIT: bit-map mode, 24 blocks, with markers that do not fit:
      *> block 3 is marked, then a counts marker (wrong mode), a bit
      *> marker for block 0 and for block 25 (outside 1 to 24) and a
      *> trace marker (not a trace-mode program). Only block 3 may
      *> show as executed.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2WRBIT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==1== ==:ITEMS:== BY ==24==.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
           MOVE "20260101000005" TO QB-PCB-TIMESTAMP
           COPY QBENTRY.
           COPY QBBIT REPLACING ==:N:== BY ==3==.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           COPY QBBIT REPLACING ==:N:== BY ==0==.
           COPY QBBIT REPLACING ==:N:== BY ==25==.
           COPY QBTRACE REPLACING ==:V:== BY ==7==.
           GOBACK.
