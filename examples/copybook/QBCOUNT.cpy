      *> QBCOUNT: counts one execution of block n (modes 2 and 3):
      *>     COPY QBCOUNT REPLACING ==:N:== BY ==7==.
      *> A count stops at 16777215, the largest 3-byte value.
      *> Only a counting program (modes 2 and 3) records, and only for
      *> a number from 1 to the block count of QBBLOCK: a marker of the
      *> wrong mode, or added without raising the count, cannot write
      *> past the buffer. Number the blocks from 1.
           IF QB-RECORDING AND QB-COUNT-MODE
              AND :N: >= 1 AND :N: <= QB-ITEMS
               IF QB-CELL (:N:) < 16777215
                   ADD 1 TO QB-CELL (:N:)
               END-IF
           END-IF
