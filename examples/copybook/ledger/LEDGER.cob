      *> LEDGER: the sample batch run. Reads a day's transactions,
      *> checks each one (LGCHECK), posts the good ones (LGPOST) and
      *> prints the balances. Instrumented in counts mode, 12 blocks.
      *> Usage: ledger TRANSACTION-FILE
      *> Exit status: 0 all posted, 4 some rejected, 8 no input.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LEDGER.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT TXN-FILE ASSIGN TO DYNAMIC WS-INPUT-NAME
               ORGANIZATION IS LINE SEQUENTIAL
               FILE STATUS IS WS-TXN-STATUS.
       DATA DIVISION.
       FILE SECTION.
       FD  TXN-FILE.
       01  TXN-LINE                   PIC X(60).
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==12==.
       01  WS-INPUT-NAME              PIC X(256) VALUE SPACES.
       01  WS-TXN-STATUS              PIC XX.
           88  WS-TXN-OK              VALUE "00".
           88  WS-TXN-END             VALUE "10".
       01  WS-COUNTS.
           05  WS-READ                PIC 9(5) VALUE 0.
           05  WS-POSTED              PIC 9(5) VALUE 0.
           05  WS-REJECTED            PIC 9(5) VALUE 0.
           05  WS-REFUSED             PIC 9(5) VALUE 0.
       01  WS-REASON                  PIC 9 VALUE 0.
       01  WS-POST-STATUS             PIC 9 VALUE 0.
       01  WS-FUNCTION                PIC X.
       COPY LGTXN.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
       MAIN-LINE.
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           ACCEPT WS-INPUT-NAME FROM COMMAND-LINE
           IF WS-INPUT-NAME = SPACES
               COPY QBCOUNT REPLACING ==:N:== BY ==2==.
               DISPLAY "usage: ledger TRANSACTION-FILE"
               MOVE 8 TO RETURN-CODE
               STOP RUN
           END-IF
           OPEN INPUT TXN-FILE
           IF NOT WS-TXN-OK
               COPY QBCOUNT REPLACING ==:N:== BY ==3==.
               DISPLAY "ledger: cannot open "
                   FUNCTION TRIM (WS-INPUT-NAME)
                   " (status " WS-TXN-STATUS ")"
               MOVE 8 TO RETURN-CODE
               STOP RUN
           END-IF
           PERFORM READ-TRANSACTION
           PERFORM PROCESS-TRANSACTION UNTIL WS-TXN-END
           CLOSE TXN-FILE
           PERFORM FINISH-RUN
           STOP RUN.

       READ-TRANSACTION.
           COPY QBCOUNT REPLACING ==:N:== BY ==4==.
           READ TXN-FILE INTO TXN-RECORD
               AT END
                   COPY QBCOUNT REPLACING ==:N:== BY ==5==.
               NOT AT END
                   COPY QBCOUNT REPLACING ==:N:== BY ==6==.
                   ADD 1 TO WS-READ
           END-READ.

       PROCESS-TRANSACTION.
           COPY QBCOUNT REPLACING ==:N:== BY ==7==.
           CALL "LGCHECK" USING TXN-RECORD WS-REASON
           IF WS-REASON = 0
               COPY QBCOUNT REPLACING ==:N:== BY ==8==.
               MOVE "P" TO WS-FUNCTION
               CALL "LGPOST" USING WS-FUNCTION TXN-RECORD
                   WS-POST-STATUS
               IF WS-POST-STATUS = 0
                   COPY QBCOUNT REPLACING ==:N:== BY ==9==.
                   ADD 1 TO WS-POSTED
               ELSE
                   COPY QBCOUNT REPLACING ==:N:== BY ==10==.
                   ADD 1 TO WS-REFUSED
                   DISPLAY "refused   " TXN-LINE (1:40)
               END-IF
           ELSE
               COPY QBCOUNT REPLACING ==:N:== BY ==11==.
               ADD 1 TO WS-REJECTED
               DISPLAY "rejected  " TXN-LINE (1:40)
                   " reason " WS-REASON
           END-IF
           PERFORM READ-TRANSACTION.

       FINISH-RUN.
           COPY QBCOUNT REPLACING ==:N:== BY ==12==.
           MOVE "R" TO WS-FUNCTION
           CALL "LGPOST" USING WS-FUNCTION TXN-RECORD WS-POST-STATUS
           DISPLAY "read " WS-READ " posted " WS-POSTED
               " refused " WS-REFUSED " rejected " WS-REJECTED
           IF WS-REJECTED > 0 OR WS-REFUSED > 0
               MOVE 4 TO RETURN-CODE
           ELSE
               MOVE 0 TO RETURN-CODE
           END-IF.
