      *> Debugging declaratives on every procedure and on a data item,
      *> with the program's first procedure a paragraph: they see the
      *> program as cobc compiled it (START PROGRAM, the line run last
      *> before a procedure falls into the next, DEBUG-LINE while an
      *> empty inline PERFORM varies its item). Run with COB_SET_DEBUG.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCDEBUGL.
       ENVIRONMENT DIVISION.
       CONFIGURATION SECTION.
       SOURCE-COMPUTER. ANY-MACHINE WITH DEBUGGING MODE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  I                  PIC 9 VALUE 0.
       01  FLAG               PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       DECLARATIVES.
       WATCH SECTION.
           USE FOR DEBUGGING ON ALL PROCEDURES.
       WATCH-SHOW.                                                      *>@ paragraph=7
           DISPLAY "DEBUG [" DEBUG-LINE "] [" DEBUG-NAME "] ["
                   DEBUG-CONTENTS "]".
       WATCH-I SECTION.                                                 *>@ section=6
           USE FOR DEBUGGING ON I.
           DISPLAY "I [" DEBUG-LINE "] [" DEBUG-CONTENTS "]".
       END DECLARATIVES.
       FIRST-STEP.                                                      *>@ paragraph=1
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 2                    *>@ perform-body=2
           END-PERFORM
           PERFORM CHECK-IT THRU AFTER-CHECK 2 TIMES                    *>@ continuation=1
           STOP RUN.                                                    *>@ continuation=1
       CHECK-IT.                                                        *>@ paragraph=2
           ADD 1 TO FLAG
           IF FLAG = 1                                                  *>@ then=1 implicit-else=1
               DISPLAY "ONE".
       EMPTY-ONE.
       AFTER-CHECK.                                                     *>@ paragraph=2
           DISPLAY "AFTER".
