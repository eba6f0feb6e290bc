      * Corners: EXIT PARAGRAPH and EXIT SECTION, PERFORM WITH TEST
      * AFTER and VARYING ... AFTER, EVALUATE with THRU and a WHEN
      * sharing its arm, nested EVALUATE in an IF ended by a period,
      * SEARCH with two WHENs, a sentence of several statements, and
      * GO TO out of a PERFORM THRU range.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. OCEDGE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 I             PIC 9(4) VALUE 0.
       01 J             PIC 9(4) VALUE 0.
       01 N             PIC 9(4) VALUE 0.
       01 TOTAL         PIC 9(6) VALUE 0.
       01 TABLE-AREA.
          05 ITEM PIC 9(2) OCCURS 6 TIMES INDEXED BY IX.
       PROCEDURE DIVISION.
       MAIN-LINE SECTION.
       START-UP.
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 10
               PERFORM CHECK-ONE
               PERFORM CHECK-TWO
           END-PERFORM
           PERFORM WITH TEST AFTER UNTIL N > 3
               ADD 1 TO N
           END-PERFORM
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 3
                   AFTER J FROM 1 BY 1 UNTIL J > 2
               ADD 1 TO TOTAL
           END-PERFORM
           PERFORM FILL-TABLE
           PERFORM FIND-ITEMS
           PERFORM RANGE-START THRU RANGE-END
           PERFORM LEAVING
           DISPLAY "TOTAL " TOTAL " N " N
           STOP RUN.
       CHECK-ONE.
           IF I > 8
               EXIT PARAGRAPH
           END-IF
           EVALUATE I
               WHEN 1 THRU 3
                   ADD 1 TO TOTAL
               WHEN 4
               WHEN 5
                   ADD 2 TO TOTAL
               WHEN OTHER
                   CONTINUE
           END-EVALUATE.
       CHECK-TWO.
           IF I > 5
               EVALUATE TRUE
                   WHEN I = 6
                       ADD 10 TO TOTAL
                   WHEN I = 7
                       ADD 20 TO TOTAL
               END-EVALUATE
               ADD 1 TO TOTAL
           ELSE
               ADD 3 TO TOTAL.
           ADD 1 TO TOTAL. ADD 1 TO TOTAL.
       FILL-TABLE.
           PERFORM VARYING IX FROM 1 BY 1 UNTIL IX > 6
               SET ITEM (IX) TO IX
           END-PERFORM.
       FIND-ITEMS.
           PERFORM VARYING N FROM 1 BY 2 UNTIL N > 9
               SET IX TO 1
               SEARCH ITEM
                   AT END
                       ADD 100 TO TOTAL
                   WHEN ITEM (IX) = N
                       ADD 1 TO TOTAL
                   WHEN ITEM (IX) = N + 10
                       ADD 1000 TO TOTAL
               END-SEARCH
           END-PERFORM.
       RANGE-START.
           ADD 1 TO TOTAL.
       RANGE-MIDDLE.
           IF TOTAL > 0
               GO TO RANGE-END
           END-IF
           ADD 5000 TO TOTAL.
       RANGE-END.
           ADD 1 TO TOTAL.
       LEAVING SECTION.
       LEAVE-SECTION.
           ADD 1 TO TOTAL
           IF TOTAL > 0
               EXIT SECTION
           END-IF
           ADD 7000 TO TOTAL.
       LEAVE-MORE.
           ADD 9000 TO TOTAL.
