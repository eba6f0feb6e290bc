      * Procedure statements brought in by COPY: their lines are the
      * copybook's.
           DISPLAY "HITS " HITS
           DISPLAY "MISSES " MISSES
           IF OVERFLOWS > 0
               DISPLAY "OVERFLOWS " OVERFLOWS
           END-IF
