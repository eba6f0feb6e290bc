      *> A debugging declarative on every procedure, live in debugging
      *> mode: it sees how each procedure is entered and the line run
      *> last, as in the program cobc compiled; the first procedure is
      *> a section without statements of its own.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCDEBUG.
       ENVIRONMENT DIVISION.
       CONFIGURATION SECTION.
       SOURCE-COMPUTER. ANY-MACHINE WITH DEBUGGING MODE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WATCHED            PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       DECLARATIVES.
       WATCH SECTION.
           USE FOR DEBUGGING ON ALL PROCEDURES.
       WATCH-SHOW.                                                      *>@ paragraph=4
           DISPLAY "DEBUG [" DEBUG-LINE "] [" DEBUG-NAME "] ["
                   DEBUG-CONTENTS "]".
       END DECLARATIVES.
       MAIN SECTION.
       FIRST-STEP.                                                      *>@ paragraph=1
           PERFORM ADD-ONE 2 TIMES
           DISPLAY "WATCHED " WATCHED                                   *>@ continuation=1
           STOP RUN.
       ADD-ONE.                                                         *>@ paragraph=2
           ADD 1 TO WATCHED.
