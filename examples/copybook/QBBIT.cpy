      *> QBBIT: marks block n as executed (mode 1, bit map):
      *>     COPY QBBIT REPLACING ==:N:== BY ==7==.
      *> Only a bit-map program (mode 1) records, and only for a number
      *> from 1 to the block count of QBBLOCK: a marker of the wrong
      *> mode, or added without raising the count, cannot write past or
      *> into the wrong part of the buffer. Number the blocks from 1.
           IF QB-RECORDING AND QB-BIT-MODE
              AND :N: >= 1 AND :N: <= QB-ITEMS
               COMPUTE QB-BIT-ITEM = :N: - 1
               DIVIDE QB-BIT-ITEM BY 8 GIVING QB-BIT-BYTE
                   REMAINDER QB-BIT-POSITION
               ADD 1 TO QB-BIT-BYTE QB-BIT-POSITION
               CALL "CBL_OR" USING QB-BIT-MASK (QB-BIT-POSITION)
                   QB-MAP-BYTE (QB-BIT-BYTE) BY VALUE 1
                   RETURNING QB-RESULT
               END-CALL
           END-IF
