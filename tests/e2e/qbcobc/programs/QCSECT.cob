      *> Sections and paragraphs, PERFORM of a section and of a THRU
      *> range, GO TO DEPENDING ON (also out of range) and ALTER.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCSECT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  W                  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       CONTROL-SECTION SECTION.                                         *>@ section=1
       BEGIN.                                                           *>@ paragraph=1
           PERFORM WORK-SECTION
           PERFORM VARYING W FROM 1 BY 1 UNTIL W > 4                    *>@ continuation=1 perform-body=4
               PERFORM DISPATCH THRU DISPATCH-EXIT
           END-PERFORM
           PERFORM SWITCH THRU SWITCH-EXIT                              *>@ continuation=1
           ALTER SWITCH TO PROCEED TO SECOND-WAY                        *>@ continuation=1
           PERFORM SWITCH THRU SWITCH-EXIT
           STOP RUN.                                                    *>@ continuation=1
       DISPATCH.                                                        *>@ paragraph=4
           GO TO ONE-WAY TWO-WAY DEPENDING ON W
           DISPLAY "OUT OF RANGE " W                                    *>@ continuation=2
           GO TO DISPATCH-EXIT.
       ONE-WAY.                                                         *>@ paragraph=1
           DISPLAY "ONE"
           GO TO DISPATCH-EXIT.
       TWO-WAY.                                                         *>@ paragraph=1
           DISPLAY "TWO".
       DISPATCH-EXIT.                                                   *>@ paragraph=4
           EXIT.
       SWITCH.
           GO TO FIRST-WAY.
       FIRST-WAY.                                                       *>@ paragraph=1
           DISPLAY "FIRST WAY"
           GO TO SWITCH-EXIT.
       SECOND-WAY.                                                      *>@ paragraph=1
           DISPLAY "SECOND WAY".
       SWITCH-EXIT.                                                     *>@ paragraph=2
           EXIT.
       WORK-SECTION SECTION.                                            *>@ section=1
           DISPLAY "WORK".
       WORK-MORE.                                                       *>@ paragraph=1
           DISPLAY "MORE".
