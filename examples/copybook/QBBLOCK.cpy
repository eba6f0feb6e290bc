      *> QBBLOCK: the coverage control block and the work fields of
      *> the entry code and block markers. Copy it into WORKING-STORAGE
      *> once per program, naming the counting mode and the number of
      *> blocks:
      *>     COPY QBBLOCK REPLACING ==:MODE:== BY ==2==
      *>                            ==:ITEMS:== BY ==12==.
      *> Modes: 1 = bit map (one bit per block), 2 = execution counts
      *> (3 bytes per block), 3 = counts plus trace events.
       01  QB-PCB.
      *>   Address of the coverage buffer; 0 until the recorder has
      *>   registered the program.
           05  QB-PCB-BUFFER-ADDRESS  BINARY-LONG UNSIGNED VALUE 0.
      *>   Before registration the first byte is the counting mode;
      *>   the recorder then stores the program's record address here.
           05  QB-PCB-MODE-AREA.
               10  QB-PCB-MODE        PIC X COMP-X VALUE :MODE:.
               10  FILLER             PIC X(3) VALUE LOW-VALUES.
           05  QB-PCB-RECORD-ADDRESS  REDEFINES QB-PCB-MODE-AREA
                                      BINARY-LONG UNSIGNED.
           05  QB-PCB-ITEM-COUNT      PIC X(4) COMP-X VALUE :ITEMS:.
           05  QB-PCB-VERSION         PIC X(2) COMP-X VALUE 2.
      *>   Compile time stamp (YYYYMMDDhhmmss); the entry code fills
      *>   it from WHEN-COMPILED unless the program has set it.
           05  QB-PCB-TIMESTAMP       PIC X(14) VALUE SPACES.
      *> What the markers check before they record: the counting mode
      *> and the number of blocks as compiled. They are kept apart from
      *> QB-PCB, whose mode byte the recorder overwrites with the
      *> address of the program's record, so that a marker of the wrong
      *> mode or with a number outside 1 to the count records nothing.
       01  QB-LIMITS.
           05  QB-MODE                PIC 9(3) COMP-X VALUE :MODE:.
               88  QB-BIT-MODE        VALUE 1.
               88  QB-COUNT-MODE      VALUE 2 3.
               88  QB-TRACE-MODE      VALUE 3.
           05  QB-ITEMS               PIC X(4) COMP-X VALUE :ITEMS:.
      *> The buffer address as a pointer: low half first, high half 0.
       01  QB-POINTER-AREA.
           05  QB-POINTER             USAGE POINTER.
           05  FILLER REDEFINES QB-POINTER.
               10  QB-POINTER-LOW     BINARY-LONG UNSIGNED.
               10  QB-POINTER-HIGH    BINARY-LONG UNSIGNED.
      *> Whether a buffer is addressed (the recorder may be absent).
       01  QB-STATE                   PIC X VALUE "N".
           88  QB-RECORDING           VALUE "Y".
           88  QB-NOT-RECORDING       VALUE "N".
      *> Returned values of our calls, kept out of RETURN-CODE.
       01  QB-RESULT                  BINARY-LONG.
      *> Bit-map marker work fields: block n is bit (n-1) mod 8 of
      *> byte (n-1)/8 + 1, the first block in the high-order bit.
       01  QB-BIT-WORK.
           05  QB-BIT-ITEM            BINARY-LONG UNSIGNED.
           05  QB-BIT-BYTE            BINARY-LONG UNSIGNED.
           05  QB-BIT-POSITION        BINARY-LONG UNSIGNED.
           05  QB-BIT-MASKS           PIC X(8)
                                      VALUE X"8040201008040201".
           05  FILLER REDEFINES QB-BIT-MASKS.
               10  QB-BIT-MASK        PIC X OCCURS 8 TIMES.
      *> Trace event value, passed in native byte order.
       01  QB-TRACE-VALUE             BINARY-SHORT.
