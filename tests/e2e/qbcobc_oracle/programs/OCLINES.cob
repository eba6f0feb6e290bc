      * Several statements on one line, where a line's count and its
      * statements' counts part: IF with both arms on its line, two
      * statements on a line, an inline PERFORM on one line, EXIT PERFORM
      * CYCLE, and a paragraph performed from an inline PERFORM's body.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. OCLINES.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 I             PIC 9(4) VALUE 0.
       01 A             PIC 9(4) VALUE 0.
       01 B             PIC 9(4) VALUE 0.
       01 X             PIC 9(4) COMP VALUE 0.
       PROCEDURE DIVISION.
       MAIN-LINE.
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 6
               IF I > 4 ADD 1 TO A ELSE ADD 1 TO B END-IF
               IF I = 2 MOVE 5 TO A MOVE 6 TO B END-IF
               PERFORM 2 TIMES ADD 1 TO X END-PERFORM
               IF I = 3
                   EXIT PERFORM CYCLE
               END-IF
               PERFORM COUNT-ONE
           END-PERFORM
           DISPLAY "A " A " B " B " X " X
           STOP RUN.
       COUNT-ONE.
           ADD 1 TO X.
