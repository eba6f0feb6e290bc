      *> The word EXCEPTION as an operand rather than a phrase (ACCEPT
      *> FROM EXCEPTION STATUS, SET LAST EXCEPTION), beside real ON
      *> EXCEPTION phrases; EXHIBIT and READY/RESET TRACE, extensions
      *> cobc accepts.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCEXCWRD.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  EXC-STATUS         PIC X(4).
       01  X                  PIC 99 VALUE 7.
       01  Y                  PIC 99 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           ACCEPT EXC-STATUS FROM EXCEPTION STATUS
           DISPLAY "[" EXC-STATUS "]"
           CALL "QCEXCWRD-NONE" ON EXCEPTION                            *>@ exception=1 implicit-phrase=0
               DISPLAY "NO SUCH PROGRAM"
           END-CALL
           SET LAST EXCEPTION TO OFF                                    *>@ continuation=1
           DISPLAY "[" FUNCTION TRIM (FUNCTION EXCEPTION-STATUS) "]"
           ACCEPT EXC-STATUS FROM EXCEPTION STATUS
           READY TRACE
           EXHIBIT NAMED X
           RESET TRACE
           EXHIBIT CHANGED NAMED X Y
           MOVE 8 TO X
           EXHIBIT CHANGED NAMED X Y
           STOP RUN.
