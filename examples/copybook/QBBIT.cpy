      *> QBBIT: marks block n as executed (mode 1, bit map):
      *>     COPY QBBIT REPLACING ==:N:== BY ==7==.
      *> A number above the block count of QBBLOCK records nothing, so
      *> that a marker added without raising the count cannot write
      *> past the buffer. Number the blocks from 1.
           IF QB-RECORDING AND :N: <= QB-PCB-ITEM-COUNT
               COMPUTE QB-BIT-ITEM = :N: - 1
               DIVIDE QB-BIT-ITEM BY 8 GIVING QB-BIT-BYTE
                   REMAINDER QB-BIT-POSITION
               ADD 1 TO QB-BIT-BYTE QB-BIT-POSITION
               CALL "CBL_OR" USING QB-BIT-MASK (QB-BIT-POSITION)
                   QB-MAP-BYTE (QB-BIT-BYTE) BY VALUE 1
                   RETURNING QB-RESULT
               END-CALL
           END-IF
