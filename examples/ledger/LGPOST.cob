      *> LGPOST: keeps the accounts of the run and posts transactions.
      *> Function "P" posts TXN-RECORD and gives a status (0 posted,
      *> 1 unknown account, 2 table full, 3 not enough funds);
      *> function "R" prints the balances through LGREPORT. Each
      *> posting is reported to LGAUDIT.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LGPOST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY LGACCTS.
       01  WS-FIND-NUMBER             PIC X(6).
       01  WS-FOUND                   BINARY-LONG.
       01  WS-FROM                    BINARY-LONG.
       01  WS-TO                      BINARY-LONG.
       01  WS-EVENT                   PIC X.
       01  WS-I                       BINARY-LONG.
       LINKAGE SECTION.
       01  LK-FUNCTION                PIC X.
       COPY LGTXN.
       01  LK-STATUS                  PIC 9.
       PROCEDURE DIVISION USING LK-FUNCTION TXN-RECORD LK-STATUS.
       POST-MAIN.
           MOVE 0 TO LK-STATUS
           IF LK-FUNCTION = "R"
               CALL "LGREPORT" USING ACCOUNT-TABLE
               GOBACK
           END-IF
           EVALUATE TXN-TYPE
               WHEN "D"
                   PERFORM POST-DEPOSIT
               WHEN "W"
                   PERFORM POST-WITHDRAWAL
               WHEN "T"
                   PERFORM POST-TRANSFER
           END-EVALUATE
           IF LK-STATUS = 0
               MOVE TXN-TYPE TO WS-EVENT
           ELSE
               MOVE "X" TO WS-EVENT
           END-IF
           CALL "LGAUDIT" USING WS-EVENT TXN-RECORD
           GOBACK.

       POST-DEPOSIT.
           MOVE TXN-ACCOUNT TO WS-FIND-NUMBER
           PERFORM FIND-OR-OPEN
           IF WS-FOUND > 0
               ADD TXN-AMOUNT-NUM TO ACCOUNT-BALANCE (WS-FOUND)
           END-IF.

       POST-WITHDRAWAL.
           MOVE TXN-ACCOUNT TO WS-FIND-NUMBER
           PERFORM FIND-ACCOUNT
           EVALUATE TRUE
               WHEN WS-FOUND = 0
                   MOVE 1 TO LK-STATUS
               WHEN ACCOUNT-BALANCE (WS-FOUND) < TXN-AMOUNT-NUM
                   MOVE 3 TO LK-STATUS
               WHEN OTHER
                   SUBTRACT TXN-AMOUNT-NUM
                       FROM ACCOUNT-BALANCE (WS-FOUND)
           END-EVALUATE.

       POST-TRANSFER.
           PERFORM POST-WITHDRAWAL
           IF LK-STATUS = 0
               MOVE WS-FOUND TO WS-FROM
               MOVE TXN-TO-ACCOUNT TO WS-FIND-NUMBER
               PERFORM FIND-OR-OPEN
               IF WS-FOUND > 0
                   ADD TXN-AMOUNT-NUM TO ACCOUNT-BALANCE (WS-FOUND)
               ELSE
      *>           No room for the receiving account: undo.
                   ADD TXN-AMOUNT-NUM TO ACCOUNT-BALANCE (WS-FROM)
               END-IF
           END-IF.

       FIND-OR-OPEN.
           PERFORM FIND-ACCOUNT
           IF WS-FOUND = 0
               IF ACCOUNT-COUNT < ACCOUNT-LIMIT
                   ADD 1 TO ACCOUNT-COUNT
                   MOVE ACCOUNT-COUNT TO WS-FOUND
                   MOVE WS-FIND-NUMBER TO ACCOUNT-NUMBER (WS-FOUND)
                   MOVE 0 TO ACCOUNT-BALANCE (WS-FOUND)
               ELSE
                   MOVE 2 TO LK-STATUS
               END-IF
           END-IF.

       FIND-ACCOUNT.
           MOVE 0 TO WS-FOUND
           PERFORM VARYING WS-I FROM 1 BY 1
                   UNTIL WS-I > ACCOUNT-COUNT OR WS-FOUND > 0
               IF ACCOUNT-NUMBER (WS-I) = WS-FIND-NUMBER
                   MOVE WS-I TO WS-FOUND
               END-IF
           END-PERFORM.
