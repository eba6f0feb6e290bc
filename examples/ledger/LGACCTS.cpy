      *> LGACCTS: the accounts of the run, as LGPOST keeps them and
      *> LGREPORT prints them.
       01  ACCOUNT-TABLE.
           05  ACCOUNT-COUNT          BINARY-LONG VALUE 0.
           05  ACCOUNT-LIMIT          BINARY-LONG VALUE 8.
           05  ACCOUNT-ENTRY OCCURS 8 TIMES.
               10  ACCOUNT-NUMBER     PIC X(6).
               10  ACCOUNT-BALANCE    PIC S9(9)V99.
