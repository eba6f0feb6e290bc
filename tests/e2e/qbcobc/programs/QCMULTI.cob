      *> Two programs in one source file, one after the other, without
      *> DATA DIVISION in the second.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCMULTI.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  C                  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
           PERFORM 2 TIMES                                              *>@ paragraph=1 perform-body=2
               CALL "QCSECOND"
           END-PERFORM
           DISPLAY "FIRST DONE"                                         *>@ continuation=1
           STOP RUN.
       END PROGRAM QCMULTI.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCSECOND.
       PROCEDURE DIVISION.
       SAY.                                                             *>@ paragraph=2
           DISPLAY "SECOND".
       EMPTY-PARA.                                                      *>@ paragraph=2
       DONE-PARA.                                                       *>@ paragraph=2
           GOBACK.
       END PROGRAM QCSECOND.
