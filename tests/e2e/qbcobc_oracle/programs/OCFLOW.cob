      * Control flow: sections and paragraphs, nested IF without END-IF
      * ended by a period, NEXT SENTENCE, EVALUATE with ALSO and WHEN
      * OTHER, inline PERFORM with EXIT PERFORM, PERFORM THRU, GO TO and
      * GO TO DEPENDING ON.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. OCFLOW.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 I             PIC 9(4) VALUE 0.
       01 K             PIC 9(4) VALUE 0.
       01 SEL           PIC 9    VALUE 0.
       01 TOTAL         PIC 9(6) VALUE 0.
       01 FLAG          PIC X    VALUE "N".
       PROCEDURE DIVISION.
       MAIN-LINE SECTION.
       START-UP.
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 12
               PERFORM CLASSIFY
               PERFORM PICK
           END-PERFORM
           PERFORM STEP-A THRU STEP-C
           PERFORM STEP-A THRU STEP-C
           PERFORM COUNT-UP
           PERFORM JUMPS
           DISPLAY "TOTAL " TOTAL
           STOP RUN.
       CLASSIFY.
           IF I > 6
               IF I > 9
                   ADD 3 TO TOTAL
               ELSE
                   ADD 2 TO TOTAL
           ELSE
               IF I = 1
                   NEXT SENTENCE
               ELSE
                   ADD 1 TO TOTAL.
           IF I = 2
               MOVE "Y" TO FLAG.
       PICK.
           DIVIDE I BY 3 GIVING K REMAINDER SEL
           EVALUATE SEL ALSO FLAG
               WHEN 0 ALSO "Y"
                   ADD 10 TO TOTAL
               WHEN 0 ALSO ANY
                   ADD 20 TO TOTAL
               WHEN 1 ALSO "N"
                   ADD 30 TO TOTAL
               WHEN OTHER
                   ADD 40 TO TOTAL
           END-EVALUATE
           EVALUATE TRUE
               WHEN I < 3
                   ADD 1 TO TOTAL
               WHEN I < 5
                   ADD 2 TO TOTAL
           END-EVALUATE.
       STEP-A.
           ADD 1 TO TOTAL.
       STEP-B.
           IF TOTAL > 100000
               GO TO STEP-C
           END-IF
           ADD 5 TO TOTAL.
       STEP-C.
           ADD 7 TO TOTAL.
       COUNT-UP.
           MOVE 0 TO K
           PERFORM UNTIL K > 20
               ADD 1 TO K
               IF K = 15
                   EXIT PERFORM
               END-IF
               ADD 2 TO TOTAL
           END-PERFORM
           PERFORM 3 TIMES
               ADD 1 TO TOTAL
           END-PERFORM.
       JUMPS SECTION.
       JUMP-START.
           MOVE 1 TO SEL.
       JUMP-AGAIN.
           GO TO JUMP-ONE JUMP-TWO JUMP-THREE DEPENDING ON SEL
           DISPLAY "OUT OF RANGE " SEL
           GO TO JUMP-END.
       JUMP-ONE.
           ADD 100 TO TOTAL
           MOVE 3 TO SEL
           GO TO JUMP-AGAIN.
       JUMP-TWO.
           ADD 200 TO TOTAL
           GO TO JUMP-END.
       JUMP-THREE.
           ADD 300 TO TOTAL
           MOVE 4 TO SEL
           GO TO JUMP-AGAIN.
       JUMP-END.
           EXIT.
