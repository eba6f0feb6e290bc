      *> LGAUDIT: the audit trail. Reports every posting as a trace
      *> event (1 deposit, 2 withdrawal, 3 transfer, 9 refused) and
      *> large amounts as event 100. Trace mode, 7 blocks.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LGAUDIT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==3== ==:ITEMS:== BY ==7==.
       01  WS-LARGE                   PIC 9(7)V99 VALUE 10000.00.
       LINKAGE SECTION.
       COPY QBBUFFER.
       01  LK-EVENT                   PIC X.
       COPY LGTXN.
       PROCEDURE DIVISION USING LK-EVENT TXN-RECORD.
       AUDIT-MAIN.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           EVALUATE LK-EVENT
               WHEN "D"
                   COPY QBCOUNT REPLACING ==:N:== BY ==2==.
                   COPY QBTRACE REPLACING ==:V:== BY ==1==.
               WHEN "W"
                   COPY QBCOUNT REPLACING ==:N:== BY ==3==.
                   COPY QBTRACE REPLACING ==:V:== BY ==2==.
               WHEN "T"
                   COPY QBCOUNT REPLACING ==:N:== BY ==4==.
                   COPY QBTRACE REPLACING ==:V:== BY ==3==.
               WHEN OTHER
                   COPY QBCOUNT REPLACING ==:N:== BY ==5==.
                   COPY QBTRACE REPLACING ==:V:== BY ==9==.
           END-EVALUATE
           IF LK-EVENT NOT = "X"
               COPY QBCOUNT REPLACING ==:N:== BY ==6==.
               IF TXN-AMOUNT-NUM NOT < WS-LARGE
                   COPY QBCOUNT REPLACING ==:N:== BY ==7==.
                   COPY QBTRACE REPLACING ==:V:== BY ==100==.
               END-IF
           END-IF
           GOBACK.
