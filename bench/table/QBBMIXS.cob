      *> QBBMIXS: the subprogram QBBMIX calls in its loop: folds the
      *> account table into a checksum.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QBBMIXS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-K                       PIC 9(4) COMP-5.
       01  WS-PART                    PIC 9(9) COMP-5.
       LINKAGE SECTION.
       01  LS-TABLE.
           05  LS-ACCOUNT OCCURS 64 TIMES.
               10  LS-BALANCE         PIC S9(9)V99 COMP-3.
               10  LS-LIMIT           PIC 9(7).
               10  LS-HITS            PIC 9(9) COMP-5.
               10  LS-BUCKET          PIC 9(4) COMP-5 OCCURS 8 TIMES.
       01  LS-CHECK                   PIC 9(9) COMP-5.
       PROCEDURE DIVISION USING LS-TABLE LS-CHECK.
       FOLD-TABLE.
           PERFORM VARYING WS-K FROM 1 BY 1 UNTIL WS-K > 64
               COMPUTE WS-PART = FUNCTION MOD (LS-HITS (WS-K), 1000)
               IF LS-BALANCE (WS-K) < 0
                   ADD 7 TO WS-PART
               END-IF
               COMPUTE LS-CHECK =
                   FUNCTION MOD (LS-CHECK * 31 + WS-PART, 999999937)
           END-PERFORM
           GOBACK.
