      *> LGAUDIT: the audit trail. Tallies every posting by kind
      *> (deposit, withdrawal, transfer, refused) and the large
      *> amounts among them.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LGAUDIT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-LARGE                   PIC 9(7)V99 VALUE 10000.00.
       01  WS-TALLY.
           05  WS-DEPOSITS            BINARY-LONG VALUE 0.
           05  WS-WITHDRAWALS         BINARY-LONG VALUE 0.
           05  WS-TRANSFERS           BINARY-LONG VALUE 0.
           05  WS-REFUSED             BINARY-LONG VALUE 0.
           05  WS-LARGE-AMOUNTS       BINARY-LONG VALUE 0.
       LINKAGE SECTION.
       01  LK-EVENT                   PIC X.
       COPY LGTXN.
       PROCEDURE DIVISION USING LK-EVENT TXN-RECORD.
       AUDIT-MAIN.
           EVALUATE LK-EVENT
               WHEN "D"
                   ADD 1 TO WS-DEPOSITS
               WHEN "W"
                   ADD 1 TO WS-WITHDRAWALS
               WHEN "T"
                   ADD 1 TO WS-TRANSFERS
               WHEN OTHER
                   ADD 1 TO WS-REFUSED
           END-EVALUATE
           IF LK-EVENT NOT = "X"
               IF TXN-AMOUNT-NUM NOT < WS-LARGE
                   ADD 1 TO WS-LARGE-AMOUNTS
               END-IF
           END-IF
           GOBACK.
