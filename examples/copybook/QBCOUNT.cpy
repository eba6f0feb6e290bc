      *> QBCOUNT: counts one execution of block n (modes 2 and 3):
      *>     COPY QBCOUNT REPLACING ==:N:== BY ==7==.
      *> A count stops at 16777215, the largest 3-byte value.
           IF QB-RECORDING
               IF QB-CELL (:N:) < 16777215
                   ADD 1 TO QB-CELL (:N:)
               END-IF
           END-IF
