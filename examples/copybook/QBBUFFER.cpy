      *> QBBUFFER: the coverage buffer as the program sees it. Copy it
      *> into the LINKAGE SECTION once per program; the entry code
      *> (QBENTRY) addresses it.
       01  QB-BUFFER.
      *>   Modes 2 and 3: one 3-byte big-endian count per block.
           05  QB-CELLS.
               10  QB-CELL            PIC X(3) COMP-X
                                      OCCURS 32767 TIMES.
      *>   Mode 1: the bit map, byte by byte.
           05  QB-MAP REDEFINES QB-CELLS.
               10  QB-MAP-BYTE        PIC X OCCURS 98301 TIMES.
