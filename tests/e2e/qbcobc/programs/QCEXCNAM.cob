      *> Exception names: a declarative USE AFTER EXCEPTION CONDITION, a
      *> >>TURN directive and RAISE EXCEPTION (the last two accepted by
      *> cobc 3.1.2 with a warning, without effect at run time).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCEXCNAM.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  X                  PIC 9 VALUE 0.
       01  Y                  PIC 9 VALUE 5.
       PROCEDURE DIVISION.
       DECLARATIVES.
       SIZE-HANDLER SECTION.                                            *>@ section=0
           USE AFTER EXCEPTION CONDITION EC-SIZE.
       SIZE-SHOW.                                                       *>@ paragraph=0
           DISPLAY "EXCEPTION " FUNCTION EXCEPTION-STATUS.
       END DECLARATIVES.
       MAIN-PARA.                                                       *>@ paragraph=1
           >>TURN EC-SIZE CHECKING ON
           DIVIDE Y BY X GIVING Y
           DISPLAY "AFTER " Y
           RAISE EXCEPTION EC-USER-1
           DISPLAY "RAISED"                                             *>@ continuation=1
           STOP RUN.
