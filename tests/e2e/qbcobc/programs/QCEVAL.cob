      *> EVALUATE with ALSO, THRU, WHEN OTHER, one without WHEN OTHER
      *> ended by a period, and one inside an IF without END-IF.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCEVAL.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  A                  PIC 9 VALUE 0.
       01  B                  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM VARYING A FROM 1 BY 1 UNTIL A > 3                    *>@ perform-body=3
               PERFORM VARYING B FROM 1 BY 1 UNTIL B > 2                *>@ perform-body=6
                   EVALUATE A ALSO B
                       WHEN 1 ALSO 1                                    *>@ when=1
                           DISPLAY "A1 B1"
                       WHEN 2 THRU 3 ALSO 2                             *>@ when=2
                           DISPLAY "A23 B2"
                       WHEN OTHER                                       *>@ other=3
                           DISPLAY "OTHER " A B
                   END-EVALUATE
               END-PERFORM
           END-PERFORM
           PERFORM CLASSIFY-A VARYING A FROM 1 BY 1 UNTIL A > 4         *>@ continuation=1
           STOP RUN.                                                    *>@ continuation=1
       CLASSIFY-A.                                                      *>@ paragraph=4
           IF A > 1                                                     *>@ then=3 implicit-else=1
               EVALUATE TRUE                                            *>@ implicit-other=1
                   WHEN A = 2                                           *>@ when=1
                       DISPLAY "A IS 2"
                   WHEN A = 3                                           *>@ when=1
                       DISPLAY "A IS 3".
