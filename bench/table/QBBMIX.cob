      *> QBBMIX: a CPU-bound batch kernel for the benchmark table.
      *> Nested PERFORMs over a table of accounts, arithmetic on
      *> DISPLAY, COMP-3 and COMP-5 fields, a checksum of the table
      *> by a subprogram (QBBMIXS) called in the loop, and nothing
      *> written but the final line.
      *> Usage: qbbmix [ROUNDS] (default 20000)
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QBBMIX.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ARGUMENT                PIC X(12) VALUE SPACES.
       01  WS-ROUNDS                  PIC 9(9) COMP-5 VALUE 20000.
       01  WS-ROUND                   PIC 9(9) COMP-5 VALUE 0.
       01  WS-I                       PIC 9(4) COMP-5 VALUE 0.
       01  WS-J                       PIC 9(4) COMP-5 VALUE 0.
       01  WS-SEED                    PIC 9(9) COMP-5 VALUE 12345.
       01  WS-Q                       PIC 9(9) COMP-5 VALUE 0.
       01  WS-FEE                     PIC S9(7)V99 COMP-3 VALUE 0.
       01  WS-RATE                    PIC S9V9(4) COMP-3 VALUE 0.0125.
       01  WS-MOVED                   PIC 9(11) VALUE 0.
       01  WS-CHECK                   PIC 9(9) COMP-5 VALUE 0.
       01  WS-OVER                    PIC 9(9) COMP-5 VALUE 0.
       01  WS-TABLE.
           05  WS-ACCOUNT OCCURS 64 TIMES.
               10  WS-BALANCE         PIC S9(9)V99 COMP-3.
               10  WS-LIMIT           PIC 9(7) VALUE 500000.
               10  WS-HITS            PIC 9(9) COMP-5.
               10  WS-BUCKET          PIC 9(4) COMP-5 OCCURS 8 TIMES.
       PROCEDURE DIVISION.
       MAIN-LINE.
           ACCEPT WS-ARGUMENT FROM COMMAND-LINE
           IF WS-ARGUMENT NOT = SPACES
               COMPUTE WS-ROUNDS = FUNCTION NUMVAL (WS-ARGUMENT)
           END-IF
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > 64
               MOVE 1000 TO WS-BALANCE (WS-I)
               MOVE 0 TO WS-HITS (WS-I)
           END-PERFORM
           PERFORM VARYING WS-ROUND FROM 1 BY 1
                   UNTIL WS-ROUND > WS-ROUNDS
               PERFORM POST-ROUND
               IF FUNCTION MOD (WS-ROUND, 8) = 0
                   CALL "QBBMIXS" USING WS-TABLE WS-CHECK
               END-IF
           END-PERFORM
           DISPLAY "moved " WS-MOVED " over " WS-OVER " check " WS-CHECK
           STOP RUN.

       POST-ROUND.
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > 64
               PERFORM NEXT-SEED
               DIVIDE WS-SEED BY 997 GIVING WS-Q
               PERFORM POST-ONE
           END-PERFORM.

       POST-ONE.
           COMPUTE WS-FEE = (WS-Q + WS-I) * WS-RATE
           EVALUATE TRUE
               WHEN WS-Q < 300
                   ADD WS-FEE TO WS-BALANCE (WS-I)
               WHEN WS-Q < 700
                   SUBTRACT WS-FEE FROM WS-BALANCE (WS-I)
               WHEN OTHER
                   PERFORM SPREAD
           END-EVALUATE
           IF WS-BALANCE (WS-I) > WS-LIMIT (WS-I)
               ADD 1 TO WS-OVER
               MOVE 1000 TO WS-BALANCE (WS-I)
           ELSE
               ADD 1 TO WS-HITS (WS-I)
           END-IF
           ADD WS-Q TO WS-MOVED.

       SPREAD.
           PERFORM VARYING WS-J FROM 1 BY 1 UNTIL WS-J > 8
               ADD WS-J TO WS-BUCKET (WS-I, WS-J)
               IF WS-BUCKET (WS-I, WS-J) > 60000
                   MOVE 0 TO WS-BUCKET (WS-I, WS-J)
               END-IF
           END-PERFORM.

       NEXT-SEED.
           COMPUTE WS-SEED =
               FUNCTION MOD (WS-SEED * 1103 + 12345, 1000000).
