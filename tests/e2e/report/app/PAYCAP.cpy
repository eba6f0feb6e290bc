      *> PAYCAP: the cap on an amount, shared by the pay programs.
           IF LK-AMOUNT > 250
               MOVE 250 TO LK-AMOUNT
           END-IF
