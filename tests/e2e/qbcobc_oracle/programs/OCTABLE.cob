      * Tables and arithmetic: SEARCH with AT END, SEARCH ALL, ON SIZE
      * ERROR / NOT ON SIZE ERROR, and statements brought in by COPY.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. OCTABLE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 CODES.
          05 CODE-ENTRY OCCURS 5 TIMES
                        ASCENDING KEY IS CODE-KEY
                        INDEXED BY CX.
             10 CODE-KEY   PIC 9(3).
             10 CODE-NAME  PIC X(5).
       01 WANTED        PIC 9(3) VALUE 0.
       01 N             PIC 9(2) VALUE 0.
       01 SMALL         PIC 9(2) VALUE 0.
       01 HITS          PIC 9(4) COMP VALUE 0.
       01 MISSES        PIC 9(4) COMP VALUE 0.
       01 OVERFLOWS     PIC 9(4) COMP VALUE 0.
       PROCEDURE DIVISION.
       MAIN-LINE.
           PERFORM FILL-TABLE
           PERFORM VARYING N FROM 1 BY 1 UNTIL N > 8
               COMPUTE WANTED = N * 100
               PERFORM LOOK-UP
               PERFORM LOOK-UP-ALL
               PERFORM MULTIPLY-UP
           END-PERFORM
           COPY OCCOUNT.
           STOP RUN.
       FILL-TABLE.
           MOVE 100 TO CODE-KEY (1)
           MOVE 200 TO CODE-KEY (2)
           MOVE 300 TO CODE-KEY (3)
           MOVE 500 TO CODE-KEY (4)
           MOVE 800 TO CODE-KEY (5).
       LOOK-UP.
           SET CX TO 1
           SEARCH CODE-ENTRY
               AT END
                   ADD 1 TO MISSES
               WHEN CODE-KEY (CX) = WANTED
                   ADD 1 TO HITS
           END-SEARCH.
       LOOK-UP-ALL.
           SEARCH ALL CODE-ENTRY
               AT END
                   ADD 1 TO MISSES
               WHEN CODE-KEY (CX) = WANTED
                   ADD 1 TO HITS
           END-SEARCH.
       MULTIPLY-UP.
           MULTIPLY N BY 15 GIVING SMALL
               ON SIZE ERROR
                   MOVE 99 TO SMALL
               NOT ON SIZE ERROR
                   SET CX TO 1
           END-MULTIPLY
           ADD 95 TO SMALL
               ON SIZE ERROR
                   ADD 1 TO OVERFLOWS
           END-ADD.
