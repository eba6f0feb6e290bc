      *> GnuCOBOL's endless loops: PERFORM UNTIL EXIT and PERFORM
      *> FOREVER, inline, left by EXIT PERFORM; an out-of-line PERFORM
      *> with UNTIL after them.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCLOOPS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  I                  PIC 99 VALUE 0.
       01  J                  PIC 99 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM UNTIL EXIT                                           *>@ perform-body=4
               ADD 1 TO I
               IF I > 3                                                 *>@ then=1 implicit-else=3
                   EXIT PERFORM
               END-IF
               DISPLAY "UNTIL EXIT " I                                  *>@ continuation=3
           END-PERFORM
           PERFORM FOREVER                                              *>@ continuation=1 perform-body=3
               ADD 1 TO J
               IF J > 2 EXIT PERFORM END-IF                             *>@ then=1 implicit-else=2
           END-PERFORM
           PERFORM STEP UNTIL I > 6                                     *>@ continuation=1
           DISPLAY I " " J                                              *>@ continuation=1
           STOP RUN.
       STEP.                                                            *>@ paragraph=3
           ADD 1 TO I.
