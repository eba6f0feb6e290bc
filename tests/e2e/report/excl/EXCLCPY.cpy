           IF WS-COUNT = 0
      *> qb: no cover start
               DISPLAY "ZERO"
               ADD 1 TO WS-COUNT
      *> qb: no cover stop
           END-IF
