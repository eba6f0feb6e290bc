      *> Arithmetic with ON SIZE ERROR / NOT ON SIZE ERROR, STRING with
      *> ON OVERFLOW, UNSTRING, EXIT PERFORM CYCLE in an inline PERFORM.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCARITH.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  SMALL              PIC 99 VALUE 90.
       01  I                  PIC 99 VALUE 0.
       01  EVENS              PIC 99 VALUE 0.
       01  SHORT-TEXT         PIC X(4).
       01  PTR                PIC 99.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM 3 TIMES                                              *>@ perform-body=3
               ADD 5 TO SMALL
                   ON SIZE ERROR DISPLAY "OVER " SMALL                  *>@ size-error=2
                   NOT ON SIZE ERROR DISPLAY "NOW " SMALL               *>@ not-size-error=1
               END-ADD
           END-PERFORM
           COMPUTE SMALL = SMALL * 2 ON SIZE ERROR                      *>@ continuation=1 size-error=1 implicit-phrase=0
               DISPLAY "TOO BIG"
           END-COMPUTE
           DIVIDE 3 INTO SMALL                                          *>@ continuation=1
               NOT ON SIZE ERROR DISPLAY "THIRD " SMALL                 *>@ not-size-error=1
           END-DIVIDE
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 6                    *>@ continuation=1 perform-body=6
               IF FUNCTION MOD (I, 2) = 1                               *>@ then=3 implicit-else=3
                   EXIT PERFORM CYCLE
               END-IF
               ADD 1 TO EVENS                                           *>@ continuation=3
           END-PERFORM
           DISPLAY "EVENS " EVENS                                       *>@ continuation=1
           MOVE 1 TO PTR
           STRING "ABC" "DEF" DELIMITED BY SIZE INTO SHORT-TEXT         *>@ implicit-phrase=0
               WITH POINTER PTR
               ON OVERFLOW DISPLAY "CUT " SHORT-TEXT                    *>@ overflow=1
           END-STRING
           MOVE 1 TO PTR                                                *>@ continuation=1
           STRING "AB" DELIMITED BY SIZE INTO SHORT-TEXT                *>@ implicit-phrase=1
               WITH POINTER PTR
               ON OVERFLOW DISPLAY "CUT AGAIN"                          *>@ overflow=0
           END-STRING
           UNSTRING "X,Y" DELIMITED BY "," INTO SHORT-TEXT SMALL        *>@ continuation=1
           DISPLAY SHORT-TEXT
           STOP RUN.
