      *> LGCHECK: checks one transaction before it is posted and
      *> gives the reason it is refused (0 = good): 1 unknown type,
      *> 2 bad account, 3 bad amount, 4 transfer to the same account,
      *> 5 amount over the single-transaction limit.
      *> Instrumented in bit-map mode, 14 blocks.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LGCHECK.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==1== ==:ITEMS:== BY ==14==.
       01  WS-LIMIT                   PIC 9(7)V99 VALUE 50000.00.
       LINKAGE SECTION.
       COPY QBBUFFER.
       COPY LGTXN.
       01  LK-REASON                  PIC 9.
       PROCEDURE DIVISION USING TXN-RECORD LK-REASON.
       CHECK-TRANSACTION.
           COPY QBENTRY.
           COPY QBBIT REPLACING ==:N:== BY ==1==.
           MOVE 0 TO LK-REASON
           EVALUATE TXN-TYPE
               WHEN "D"
                   COPY QBBIT REPLACING ==:N:== BY ==2==.
               WHEN "W"
                   COPY QBBIT REPLACING ==:N:== BY ==3==.
               WHEN "T"
                   COPY QBBIT REPLACING ==:N:== BY ==4==.
                   PERFORM CHECK-TO-ACCOUNT
               WHEN OTHER
                   COPY QBBIT REPLACING ==:N:== BY ==5==.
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
           COPY QBBIT REPLACING ==:N:== BY ==6==.
           IF TXN-ACCOUNT IS NOT NUMERIC
               COPY QBBIT REPLACING ==:N:== BY ==7==.
               MOVE 2 TO LK-REASON
           END-IF.

       CHECK-TO-ACCOUNT.
           COPY QBBIT REPLACING ==:N:== BY ==8==.
           EVALUATE TRUE
               WHEN TXN-TO-ACCOUNT IS NOT NUMERIC
                   COPY QBBIT REPLACING ==:N:== BY ==9==.
                   MOVE 2 TO LK-REASON
               WHEN TXN-TO-ACCOUNT = TXN-ACCOUNT
                   COPY QBBIT REPLACING ==:N:== BY ==10==.
                   MOVE 4 TO LK-REASON
           END-EVALUATE.

       CHECK-AMOUNT.
           COPY QBBIT REPLACING ==:N:== BY ==11==.
           EVALUATE TRUE
               WHEN TXN-AMOUNT IS NOT NUMERIC
                   COPY QBBIT REPLACING ==:N:== BY ==12==.
                   MOVE 3 TO LK-REASON
               WHEN TXN-AMOUNT-NUM = 0
                   COPY QBBIT REPLACING ==:N:== BY ==13==.
                   MOVE 3 TO LK-REASON
               WHEN TXN-AMOUNT-NUM > WS-LIMIT
                   COPY QBBIT REPLACING ==:N:== BY ==14==.
                   MOVE 5 TO LK-REASON
           END-EVALUATE.
