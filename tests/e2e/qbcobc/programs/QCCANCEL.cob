      *> A module whose WORKING-STORAGE a CANCEL resets: it registers
      *> again at its next entry and its counts go on in one entry.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCCANCEL.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  ENTRIES            PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       COUNT-ENTRY.                                                     *>@ paragraph=3
           ADD 1 TO ENTRIES
           IF ENTRIES > 1                                               *>@ then=1 implicit-else=2
               DISPLAY "SECOND ENTRY SINCE LOAD"
           END-IF
           DISPLAY "ENTRIES " ENTRIES                                   *>@ continuation=3
           GOBACK.
