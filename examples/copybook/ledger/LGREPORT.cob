      *> LGREPORT: prints the balances at the end of the run.
      *> Counts mode, 6 blocks.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LGREPORT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==6==.
       01  WS-I                       BINARY-LONG.
       01  WS-TOTAL                   PIC S9(9)V99 VALUE 0.
       01  WS-SHOWN                   PIC Z(8)9.99.
       LINKAGE SECTION.
       COPY QBBUFFER.
       01  ACCOUNT-TABLE.
           05  ACCOUNT-COUNT          BINARY-LONG.
           05  ACCOUNT-LIMIT          BINARY-LONG.
           05  ACCOUNT-ENTRY OCCURS 8 TIMES.
               10  ACCOUNT-NUMBER     PIC X(6).
               10  ACCOUNT-BALANCE    PIC S9(9)V99.
       PROCEDURE DIVISION USING ACCOUNT-TABLE.
       REPORT-MAIN.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           MOVE 0 TO WS-TOTAL
           IF ACCOUNT-COUNT = 0
               COPY QBCOUNT REPLACING ==:N:== BY ==2==.
               DISPLAY "no accounts"
               GOBACK
           END-IF
           DISPLAY "account       balance"
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > ACCOUNT-COUNT
               PERFORM REPORT-ACCOUNT
           END-PERFORM
           COPY QBCOUNT REPLACING ==:N:== BY ==6==.
           MOVE WS-TOTAL TO WS-SHOWN
           DISPLAY "total  " WS-SHOWN
           GOBACK.

       REPORT-ACCOUNT.
           COPY QBCOUNT REPLACING ==:N:== BY ==3==.
           MOVE ACCOUNT-BALANCE (WS-I) TO WS-SHOWN
           EVALUATE TRUE
               WHEN ACCOUNT-BALANCE (WS-I) = 0
                   COPY QBCOUNT REPLACING ==:N:== BY ==4==.
                   DISPLAY ACCOUNT-NUMBER (WS-I) " " WS-SHOWN " closed"
               WHEN ACCOUNT-BALANCE (WS-I) NOT < 100000
                   COPY QBCOUNT REPLACING ==:N:== BY ==5==.
                   DISPLAY ACCOUNT-NUMBER (WS-I) " " WS-SHOWN " large"
               WHEN OTHER
                   DISPLAY ACCOUNT-NUMBER (WS-I) " " WS-SHOWN
           END-EVALUATE
           ADD ACCOUNT-BALANCE (WS-I) TO WS-TOTAL.
