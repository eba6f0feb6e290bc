      *> ENDRIVE: drives the entry tests; not instrumented. Its command
      *> line is a list of words, each a letter and maybe a number N:
      *>   sN  call ENSUB N times       c   cancel ENSUB
      *>   oN  call ENOLD N times       pN  call ENOLDC N times
      *>   nN  call ENNEST, which calls its nested program N times
      *>   rN  call ENREC, which calls itself until N levels deep
      *>   aN  call ENENT N times       bN  call its entry ENENTB N times
      *>   lN  call ENLOOP, which runs its loop body N times
      *>   H   select the stop hook     h   end the run through it
      *>   k   cancel ENSUB, also through the host interface
      *> Shows "done" and ends with status 0.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENDRIVE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-LINE                    PIC X(400) VALUE SPACES.
       01  WS-POINTER                 BINARY-LONG VALUE 1.
       01  WS-WORD                    PIC X(20).
       01  WS-N                       BINARY-LONG.
       01  WS-I                       BINARY-LONG.
       01  WS-IGNORED                 BINARY-LONG.
       PROCEDURE DIVISION.
           ACCEPT WS-LINE FROM COMMAND-LINE
           PERFORM UNTIL WS-POINTER > 400
               MOVE SPACES TO WS-WORD
               UNSTRING WS-LINE DELIMITED BY ALL SPACE INTO WS-WORD
                   WITH POINTER WS-POINTER
               END-UNSTRING
               IF WS-WORD = SPACES
                   EXIT PERFORM
               END-IF
               MOVE 0 TO WS-N
               IF WS-WORD (2:) NOT = SPACES
                   COMPUTE WS-N = FUNCTION NUMVAL (WS-WORD (2:))
               END-IF
               EVALUATE WS-WORD (1:1)
                   WHEN "s"
                       PERFORM WS-N TIMES
                           CALL "ENSUB"
                       END-PERFORM
                   WHEN "o"
                       PERFORM WS-N TIMES
                           CALL "ENOLD"
                       END-PERFORM
                   WHEN "p"
                       PERFORM WS-N TIMES
                           CALL "ENOLDC"
                       END-PERFORM
                   WHEN "c"
                       CANCEL "ENSUB"
                   WHEN "n"
                       CALL "ENNEST" USING WS-N
                   WHEN "r"
                       MOVE 1 TO WS-I
                       CALL "ENREC" USING WS-I WS-N
                   WHEN "a"
                       PERFORM WS-N TIMES
                           CALL "ENENT"
                       END-PERFORM
                   WHEN "b"
                       PERFORM WS-N TIMES
                           CALL "ENENTB"
                       END-PERFORM
                   WHEN "l"
                       CALL "ENLOOP" USING WS-N
                   WHEN "H"
                       CALL "qbrt_set_os_capabilities" USING BY VALUE 8
                           RETURNING WS-IGNORED
                   WHEN "h"
                       CALL "QUILBRANEESSTOPx" RETURNING WS-IGNORED
                   WHEN "k"
                       CANCEL "ENSUB"
                       CALL "qbrt_cancel_program"
                           USING BY REFERENCE Z"ENSUB"
                           RETURNING WS-IGNORED
                   WHEN OTHER
                       DISPLAY "unknown word " WS-WORD
               END-EVALUATE
           END-PERFORM
           DISPLAY "done"
           MOVE 0 TO RETURN-CODE
           STOP RUN.
