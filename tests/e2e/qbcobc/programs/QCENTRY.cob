      *> A module with a second entry point: the entry sequence runs at
      *> the PROCEDURE DIVISION and after the ENTRY statement.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCENTRY.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  CALLS              PIC 9 VALUE 0.
       LINKAGE SECTION.
       01  ARG                PIC 9.
       PROCEDURE DIVISION USING ARG.
       MAIN-ENTRY.                                                      *>@ paragraph=1
           ADD 1 TO CALLS
           DISPLAY "MAIN " ARG " " CALLS
           GOBACK.
       SECOND-ENTRY.                                                    *>@ paragraph=0
           ENTRY "QCALT" USING ARG.                                     *>@ entry=2
           ADD 1 TO CALLS
           IF ARG > 5                                                   *>@ then=1 implicit-else=1
               DISPLAY "ALT BIG " ARG
           END-IF
           DISPLAY "ALT " ARG " " CALLS                                 *>@ continuation=2
           GOBACK.
