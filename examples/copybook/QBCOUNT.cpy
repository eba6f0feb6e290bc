      *> QBCOUNT: counts one execution of block n (modes 2 and 3):
      *>     COPY QBCOUNT REPLACING ==:N:== BY ==7==.
      *> A count stops at 16777215, the largest 3-byte value.
      *> A number above the block count of QBBLOCK records nothing, so
      *> that a marker added without raising the count cannot write
      *> past the buffer. Number the blocks from 1.
           IF QB-RECORDING AND :N: <= QB-PCB-ITEM-COUNT
               IF QB-CELL (:N:) < 16777215
                   ADD 1 TO QB-CELL (:N:)
               END-IF
           END-IF
