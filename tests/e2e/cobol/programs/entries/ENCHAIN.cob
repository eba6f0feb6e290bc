      *> ENCHAIN: a main program that takes its command line through
      *> PROCEDURE DIVISION CHAINING.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENCHAIN.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ARGUMENT                PIC X(10).
       PROCEDURE DIVISION CHAINING WS-ARGUMENT.
           DISPLAY "chained " WS-ARGUMENT
           STOP RUN.
