      *> A nested program called three times; both programs are one
      *> module, so their blocks are numbered together.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCNEST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  R                  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM 3 TIMES                                              *>@ perform-body=3
               ADD 1 TO R
               CALL "INNER" USING R
           END-PERFORM
           DISPLAY "DONE " R                                            *>@ continuation=1
           GOBACK.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. INNER.
       DATA DIVISION.
       LINKAGE SECTION.
       01  V                  PIC 9.
       PROCEDURE DIVISION USING V.
       INNER-PARA.                                                      *>@ paragraph=3
           IF V = 2                                                     *>@ then=1
               DISPLAY "TWO"
           ELSE                                                         *>@ else=2
               DISPLAY "NOT TWO " V
           END-IF
           GOBACK.                                                      *>@ continuation=3
       END PROGRAM INNER.
       END PROGRAM QCNEST.
