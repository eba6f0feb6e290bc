      *> PAYCALC and PAYFMT: two programs in one module. PAYCALC adds
      *> to the amount by the word it is given and caps it through the
      *> copybook PAYCAP; PAYFMT shows the amount.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. PAYCALC.
       DATA DIVISION.
       LINKAGE SECTION.
       01  LK-ARG                     PIC X(10).
       01  LK-AMOUNT                  PIC 9(5).
       PROCEDURE DIVISION USING LK-ARG LK-AMOUNT.
       CALC-PARA.
           EVALUATE LK-ARG
               WHEN "BIG"
                   ADD 100 TO LK-AMOUNT
               WHEN "SMALL"
                   ADD 1 TO LK-AMOUNT
           END-EVALUATE
           COPY PAYCAP.
           CALL "PAYFMT" USING LK-AMOUNT
           GOBACK.
       END PROGRAM PAYCALC.

       IDENTIFICATION DIVISION.
       PROGRAM-ID. PAYFMT.
       DATA DIVISION.
       LINKAGE SECTION.
       01  LK-AMOUNT                  PIC 9(5).
       PROCEDURE DIVISION USING LK-AMOUNT.
       FMT-PARA.
           DISPLAY "AMOUNT " LK-AMOUNT
           GOBACK.
       END PROGRAM PAYFMT.
