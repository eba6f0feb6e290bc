      *> Extensions cobc accepts, with their conditional phrases:
      *> ACCEPT FROM ENVIRONMENT and DISPLAY UPON ENVIRONMENT-NAME with
      *> ON EXCEPTION, SET ENVIRONMENT, ALLOCATE and FREE, CONTINUE
      *> AFTER, EXIT PARAGRAPH. A NOT ON EXCEPTION after an arm ending in
      *> a DISPLAY is the DISPLAY's, and so is an END-DISPLAY.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCEXTNS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  VAL                PIC X(10).
       01  AREA-ITEM          PIC X(4) BASED.
       PROCEDURE DIVISION.
       MAIN SECTION.                                                    *>@ section=1
       MAIN-PARA.                                                       *>@ paragraph=1
           SET ENVIRONMENT "QCEXTNS_VAR" TO "SET"
           ACCEPT VAL FROM ENVIRONMENT "QCEXTNS_VAR"                    *>@ implicit-phrase=1
               ON EXCEPTION DISPLAY "NO VAR"                            *>@ exception=0
           END-ACCEPT
           DISPLAY "[" VAL "]"                                          *>@ continuation=1
           ACCEPT VAL FROM ENVIRONMENT "QCEXTNS_NONE"                   *>@ implicit-phrase=0
               ON EXCEPTION DISPLAY "NO NONE"                           *>@ exception=1
               NOT ON EXCEPTION DISPLAY "NONE " VAL                     *>@ not-exception=1
           END-ACCEPT
           DISPLAY "QCEXTNS_VAR" UPON ENVIRONMENT-NAME                  *>@ continuation=1 implicit-phrase=1
               ON EXCEPTION DISPLAY "CANNOT NAME" END-DISPLAY           *>@ exception=0
           END-DISPLAY
           ALLOCATE AREA-ITEM                                           *>@ continuation=1
           MOVE "AREA" TO AREA-ITEM
           DISPLAY AREA-ITEM
           FREE AREA-ITEM
           CONTINUE AFTER 0 SECONDS
           PERFORM LEAVE-EARLY
           STOP RUN.                                                    *>@ continuation=1
       LEAVE-EARLY.                                                     *>@ paragraph=1
           DISPLAY "LEAVING"
           EXIT PARAGRAPH.
           DISPLAY "NOT SHOWN".                                         *>@ continuation=0
