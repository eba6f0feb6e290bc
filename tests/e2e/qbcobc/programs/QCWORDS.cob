      *> Names that look like keywords are the user's: paragraphs,
      *> data and condition names beginning with END-, EXIT-, STOP-,
      *> WHEN-, ELSE-; INITIALISE, cobc's own alias of INITIALIZE.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCWORDS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  END-OF-JOB         PIC 9 VALUE 0.
           88  END-OF-JOB-YES VALUE 1.
       01  STOP-RUN-FLAG      PIC X VALUE "N".
       01  WHEN-DONE          PIC 99 VALUE 0.
       01  ELSE-PATH          PIC 99 VALUE 0.
       01  END-TABLE.
           05  END-ROW-LITERAL PIC X(3) OCCURS 2 TIMES.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           INITIALISE END-TABLE
           MOVE "ABC" TO END-ROW-LITERAL (1)
           PERFORM END-ROUTINE THRU END-ROUTINE-13
           PERFORM EXIT-PARA                                            *>@ continuation=1
           IF END-OF-JOB-YES                                            *>@ continuation=1 then=1 implicit-else=0
               MOVE "Y" TO STOP-RUN-FLAG
           END-IF
           INITIALIZE WHEN-DONE                                         *>@ continuation=1
           PERFORM WHEN-DONE-PARA 2 TIMES
           DISPLAY END-TABLE "/" STOP-RUN-FLAG "/" WHEN-DONE            *>@ continuation=1
               "/" ELSE-PATH
           STOP RUN.
       END-ROUTINE.                                                     *>@ paragraph=1
           ADD 1 TO WHEN-DONE.
       END-ROUTINE-13.                                                  *>@ paragraph=1
           MOVE 1 TO END-OF-JOB.
       EXIT-PARA.                                                       *>@ paragraph=1
           IF WHEN-DONE > 0                                             *>@ then=1
               ADD 1 TO ELSE-PATH
           ELSE                                                         *>@ else=0
               PERFORM ELSE-PATH-PARA
           END-IF.
       ELSE-PATH-PARA.                                                  *>@ paragraph=0
           INITIALISE ELSE-PATH.
       WHEN-DONE-PARA.                                                  *>@ paragraph=2
           ADD 2 TO WHEN-DONE.
