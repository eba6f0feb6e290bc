      *> DECLARATIVES: a USE procedure runs when a file cannot be
      *> opened; the entry sequence goes after END DECLARATIVES.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCDECL.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT MISSING-FILE ASSIGN TO "qc-no-such-file.dat"
               ORGANIZATION IS LINE SEQUENTIAL
               FILE STATUS IS FS.
       DATA DIVISION.
       FILE SECTION.
       FD  MISSING-FILE.
       01  MISSING-RECORD     PIC X(10).
       WORKING-STORAGE SECTION.
       01  FS                 PIC XX.
       PROCEDURE DIVISION.
       DECLARATIVES.
       FILE-ERRORS SECTION.                                             *>@ section=1
           USE AFTER STANDARD ERROR PROCEDURE ON MISSING-FILE.
       REPORT-ERROR.                                                    *>@ paragraph=1
           DISPLAY "FILE STATUS " FS.
       END DECLARATIVES.
       MAIN-LINE SECTION.                                               *>@ section=1
       START-UP.                                                        *>@ paragraph=1
           OPEN INPUT MISSING-FILE
           DISPLAY "AFTER OPEN " FS
           STOP RUN.
