      *> Debugging lines (D in the indicator column) compiled with
      *> -fdebugging-line: their statements are instrumented as any
      *> other; one D line continues a statement of a normal line.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCDLINES.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  I                  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM 2 TIMES                                              *>@ perform-body=2
               ADD 1 TO I
      D        IF I = 1                                                 *>@ then=1 implicit-else=1
      D            DISPLAY "FIRST"
      D        END-IF
           END-PERFORM
           DISPLAY "I " I                                               *>@ continuation=1
      D        " DEBUG"
           STOP RUN.
