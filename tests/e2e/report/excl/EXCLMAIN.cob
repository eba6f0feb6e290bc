      *> EXCLMAIN: coverage exclusions on a real program. The abend
      *> routine, a debugging dump and a line that only runs on a
      *> corrupt record are taken out of coverage by comments and by
      *> --qb-exclude-paragraph; so is a range in the copybook.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. EXCLMAIN.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-COUNT                   PIC 9(3) VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.
           ADD 1 TO WS-COUNT
           IF WS-COUNT > 500
               DISPLAY "CORRUPT" *> qb: no cover
               PERFORM ABEND-PARA
           END-IF
           COPY EXCLCPY.
           DISPLAY "COUNT " WS-COUNT
           GOBACK.
      *> qb: no cover
       ABEND-PARA.
           DISPLAY "ABEND"
           STOP RUN.
       DEBUG-DUMP.
           DISPLAY "DUMP " WS-COUNT.
       UNUSED-PARA.
           DISPLAY "NEVER".
