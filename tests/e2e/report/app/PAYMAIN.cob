      *> PAYMAIN: the main program of the report tests' application.
      *> Calls PAYCALC three times with the word on its command line
      *> (BIG or SMALL) and shows the amount; NEVER-PARA never runs.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. PAYMAIN.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ARG                     PIC X(10).
       01  WS-AMOUNT                  PIC 9(5) VALUE 0.
       01  WS-I                       PIC 9(3).
       PROCEDURE DIVISION.
       MAIN-PARA.
           ACCEPT WS-ARG FROM COMMAND-LINE
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > 3
               CALL "PAYCALC" USING WS-ARG WS-AMOUNT
           END-PERFORM
           IF WS-ARG = "BIG"
               DISPLAY "BIG RUN " WS-AMOUNT
           ELSE
               DISPLAY "SMALL RUN " WS-AMOUNT
           END-IF
           STOP RUN.
       NEVER-PARA.
           DISPLAY "NEVER".
