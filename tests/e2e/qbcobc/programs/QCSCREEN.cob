      *> A SCREEN SECTION and a LINKAGE SECTION but no WORKING-STORAGE:
      *> the inserted section goes before them. The screen is not shown
      *> (the tests run without a terminal).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCSCREEN.
       DATA DIVISION.
       LINKAGE SECTION.
       01  PARM               PIC X.
       SCREEN SECTION.
       01  MAIN-SCREEN.
           05  LINE 1 COL 1 VALUE "NAME:".
           05  LINE 1 COL 7 PIC X(10) USING PARM.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           IF FUNCTION LENGTH (PARM) = 1                                *>@ then=1 implicit-else=0
               DISPLAY "NO SCREEN SHOWN"
           END-IF
           STOP RUN.                                                    *>@ continuation=1
