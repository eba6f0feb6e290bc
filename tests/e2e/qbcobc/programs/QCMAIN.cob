      *> The main program of a two-file application (QCSUB is the
      *> other file): calls QCSUB twice and ends with status 4.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCMAIN.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  N                  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM 2 TIMES                                              *>@ perform-body=2
               ADD 1 TO N
               CALL "QCSUB" USING N
           END-PERFORM
           MOVE 4 TO RETURN-CODE                                        *>@ continuation=1
           STOP RUN.
