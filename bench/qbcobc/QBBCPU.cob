      *> QBBCPU: the CPU-bound workload of the qbcobc benchmark. A loop
      *> of paragraphs with IFs and arithmetic on DISPLAY and COMP
      *> fields, no input or output but the final line, so that the
      *> time is the generated code's and the markers'.
      *> Usage: qbbcpu [ITERATIONS] (default 2000000)
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QBBCPU.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ARGUMENT                PIC X(12) VALUE SPACES.
       01  WS-ITERATIONS              PIC 9(9) COMP VALUE 2000000.
       01  WS-I                       PIC 9(9) COMP VALUE 0.
       01  WS-Q                       PIC 9(9) COMP VALUE 0.
       01  WS-R                       PIC 9(4) COMP VALUE 0.
       01  WS-C-VALUE                 PIC S9(9) COMP VALUE 0.
       01  WS-C-SUM                   PIC S9(18) COMP VALUE 0.
       01  WS-D-VALUE                 PIC 9(7) VALUE 0.
       01  WS-D-SUM                   PIC 9(15) VALUE 0.
       01  WS-D-SMALL                 PIC 9(3) VALUE 0.
       01  WS-LOW                     PIC 9(9) COMP VALUE 0.
       01  WS-HIGH                    PIC 9(9) COMP VALUE 0.
       PROCEDURE DIVISION.
       MAIN-LINE.
           ACCEPT WS-ARGUMENT FROM COMMAND-LINE
           IF WS-ARGUMENT NOT = SPACES
               COMPUTE WS-ITERATIONS = FUNCTION NUMVAL (WS-ARGUMENT)
           END-IF
           PERFORM VARYING WS-I FROM 1 BY 1 UNTIL WS-I > WS-ITERATIONS
               PERFORM STEP-DISPLAY
               PERFORM STEP-COMP
               IF WS-D-VALUE > WS-C-VALUE
                   ADD 1 TO WS-HIGH
               ELSE
                   ADD 1 TO WS-LOW
               END-IF
           END-PERFORM
           DISPLAY "d " WS-D-SUM " c " WS-C-SUM
               " high " WS-HIGH " low " WS-LOW
           STOP RUN.

       STEP-DISPLAY.
           ADD 7 TO WS-D-VALUE
           IF WS-D-VALUE > 900000
               SUBTRACT 900000 FROM WS-D-VALUE
           END-IF
           IF WS-D-VALUE > 450000
               ADD WS-D-VALUE TO WS-D-SUM
           ELSE
               ADD 1 TO WS-D-SUM
               ADD 1 TO WS-D-SMALL
           END-IF.

       STEP-COMP.
           DIVIDE WS-I BY 3 GIVING WS-Q REMAINDER WS-R
           IF WS-R = 0
               ADD 3 TO WS-C-VALUE
           ELSE
               IF WS-R = 1
                   SUBTRACT 1 FROM WS-C-VALUE
               ELSE
                   PERFORM STEP-SCALE
               END-IF
           END-IF
           ADD WS-C-VALUE TO WS-C-SUM.

       STEP-SCALE.
           IF WS-C-VALUE > 100000
               COMPUTE WS-C-VALUE = WS-C-VALUE / 2
           ELSE
               ADD 2 TO WS-C-VALUE
           END-IF.
