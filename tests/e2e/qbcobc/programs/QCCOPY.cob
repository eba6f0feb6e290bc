      *> COPY with REPLACING: the copied paragraph's blocks are
      *> counted at the copybook's own lines.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCCOPY.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  K                  PIC 9 VALUE 0.
       01  HITS               PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM CHECK-K VARYING K FROM 1 BY 1 UNTIL K > 3
           DISPLAY "HITS " HITS                                         *>@ continuation=1
           STOP RUN.
           COPY QCCOPY REPLACING ==:LIMIT:== BY ==2==
                                 ==:COUNTER:== BY ==HITS==.
