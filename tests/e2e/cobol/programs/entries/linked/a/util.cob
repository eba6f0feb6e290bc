      *> UTILA: one of two sources named util.cob in two folders,
      *> compiled apart and linked into one executable.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. UTILA.
       PROCEDURE DIVISION.
           DISPLAY "util a"
           GOBACK.
