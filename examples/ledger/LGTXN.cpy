      *> LGTXN: one transaction as read from the day's file.
       01  TXN-RECORD.
      *>   D deposit, W withdrawal, T transfer.
           05  TXN-TYPE               PIC X.
           05  TXN-ACCOUNT            PIC X(6).
           05  TXN-TO-ACCOUNT         PIC X(6).
           05  TXN-AMOUNT             PIC X(9).
           05  TXN-AMOUNT-NUM REDEFINES TXN-AMOUNT
                                      PIC 9(7)V99.
           05  TXN-MEMO               PIC X(38).
