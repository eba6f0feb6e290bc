      *> LGCHECK: checks one transaction before it is posted and
      *> gives the reason it is refused (0 = good): 1 unknown type,
      *> 2 bad account, 3 bad amount, 4 transfer to the same account,
      *> 5 amount over the single-transaction limit.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LGCHECK.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-LIMIT                   PIC 9(7)V99 VALUE 50000.00.
       LINKAGE SECTION.
       COPY LGTXN.
       01  LK-REASON                  PIC 9.
       PROCEDURE DIVISION USING TXN-RECORD LK-REASON.
       CHECK-TRANSACTION.
           MOVE 0 TO LK-REASON
           EVALUATE TXN-TYPE
               WHEN "D"
                   CONTINUE
               WHEN "W"
                   CONTINUE
               WHEN "T"
                   PERFORM CHECK-TO-ACCOUNT
               WHEN OTHER
                   MOVE 1 TO LK-REASON
           END-EVALUATE
           IF LK-REASON = 0
               PERFORM CHECK-ACCOUNT
           END-IF
           IF LK-REASON = 0
               PERFORM CHECK-AMOUNT
           END-IF
           GOBACK.

       CHECK-ACCOUNT.
           IF TXN-ACCOUNT IS NOT NUMERIC
               MOVE 2 TO LK-REASON
           END-IF.

       CHECK-TO-ACCOUNT.
           EVALUATE TRUE
               WHEN TXN-TO-ACCOUNT IS NOT NUMERIC
                   MOVE 2 TO LK-REASON
               WHEN TXN-TO-ACCOUNT = TXN-ACCOUNT
                   MOVE 4 TO LK-REASON
           END-EVALUATE.

       CHECK-AMOUNT.
           EVALUATE TRUE
               WHEN TXN-AMOUNT IS NOT NUMERIC
                   MOVE 3 TO LK-REASON
               WHEN TXN-AMOUNT-NUM = 0
                   MOVE 3 TO LK-REASON
               WHEN TXN-AMOUNT-NUM > WS-LIMIT
                   MOVE 5 TO LK-REASON
           END-EVALUATE.
