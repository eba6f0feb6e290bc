      *> Paragraphs, IF with and without ELSE, a period-ended nested
      *> IF without END-IF, NEXT SENTENCE, inline and out-of-line
      *> PERFORM, PERFORM THRU and the statements after them.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCBASIC.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  I                  PIC 99 VALUE 0.
       01  J                  PIC 99 VALUE 0.
       01  TOTAL              PIC 999 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 6                    *>@ perform-body=6
               IF I > 4                                                 *>@ then=2 implicit-else=4
                   ADD 10 TO TOTAL
               END-IF
               IF I = 1 OR I = 3                                        *>@ continuation=6 then=2
                   ADD 1 TO TOTAL
               ELSE                                                     *>@ else=4
                   ADD 2 TO TOTAL
               END-IF
           END-PERFORM
           DISPLAY "TOTAL " TOTAL                                       *>@ continuation=1
           PERFORM NESTED-IFS VARYING J FROM 1 BY 1 UNTIL J > 4
           PERFORM STEP-A THRU STEP-B                                   *>@ continuation=1
           DISPLAY "TOTAL " TOTAL                                       *>@ continuation=1
           STOP RUN.
       NESTED-IFS.                                                      *>@ paragraph=4
           IF J > 1                                                     *>@ then=3
               IF J > 2                                                 *>@ then=2
                   ADD 100 TO TOTAL
               ELSE                                                     *>@ else=1
                   NEXT SENTENCE
           ELSE                                                         *>@ else=1
               ADD 5 TO TOTAL.
           DISPLAY "AFTER IFS " J.                                      *>@ continuation=4
           DISPLAY "NEXT " J.
       STEP-A.                                                          *>@ paragraph=1
           ADD 1 TO TOTAL.
       STEP-MID.                                                        *>@ paragraph=1
           IF TOTAL > 0 NEXT SENTENCE END-IF ADD 1 TO TOTAL.            *>@ then=1 implicit-else=0 continuation=0
           ADD 1 TO TOTAL.                                              *>@ continuation=1
       STEP-B.                                                          *>@ paragraph=1
           EXIT.
