      *> A paragraph with placeholders for the limit and the counter.
       CHECK-K.                                                         *>@ paragraph=3
           IF K >= :LIMIT:                                              *>@ then=2 implicit-else=1
               ADD 1 TO :COUNTER:
           END-IF.
