      *> WRITE ... AT END-OF-PAGE on a file with LINAGE: the page fills
      *> after three lines, so the phrase runs for the third and sixth.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCPAGE.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT PRINT-FILE ASSIGN TO "qc-print.txt"
               ORGANIZATION IS LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  PRINT-FILE
           LINAGE IS 3 LINES.
       01  PRINT-LINE         PIC X(10).
       WORKING-STORAGE SECTION.
       01  N                  PIC 9 VALUE 0.
       01  PAGES              PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           OPEN OUTPUT PRINT-FILE
           PERFORM VARYING N FROM 1 BY 1 UNTIL N > 7                    *>@ perform-body=7
               MOVE "LINE" TO PRINT-LINE
               WRITE PRINT-LINE                                         *>@ implicit-phrase=5
                   AT END-OF-PAGE ADD 1 TO PAGES                        *>@ end-of-page=2
               END-WRITE
           END-PERFORM
           CLOSE PRINT-FILE                                             *>@ continuation=1
           DISPLAY "PAGES " PAGES
           STOP RUN.
