      *> A debugging declarative on every procedure, live in debugging
      *> mode: it would see how the first procedure is entered and the
      *> line run last, both of which instrumentation changes; qbcobc
      *> refuses it. Debugging on a data item sees nothing of ours.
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
       WATCH-SHOW.
           DISPLAY "DEBUG [" DEBUG-LINE "] [" DEBUG-NAME "] ["
                   DEBUG-CONTENTS "]".
       END DECLARATIVES.
       MAIN SECTION.
       FIRST-STEP.
           PERFORM ADD-ONE 2 TIMES
           DISPLAY "WATCHED " WATCHED
           STOP RUN.
       ADD-ONE.
           ADD 1 TO WATCHED.
