      *> Called by QCMAIN: says whether its argument is 1.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCSUB.
       DATA DIVISION.
       LINKAGE SECTION.
       01  ARG                PIC 9.
       PROCEDURE DIVISION USING ARG.
       SUB-PARA.                                                        *>@ paragraph=2
           IF ARG = 1                                                   *>@ then=1 implicit-else=1
               DISPLAY "SUB ONE"
           END-IF
           DISPLAY "SUB " ARG                                           *>@ continuation=2
           GOBACK.
