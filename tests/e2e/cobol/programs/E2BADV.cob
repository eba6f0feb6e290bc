      *> E2BADV: hands the recorder a control block of version 3.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2BADV.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==1==.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
           MOVE "20260101000005" TO QB-PCB-TIMESTAMP
           MOVE 3 TO QB-PCB-VERSION
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           DISPLAY "E2BADV went on"
           GOBACK.
