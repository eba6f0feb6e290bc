      *> Arms added after a statement whose last arm ends in a PERFORM:
      *> an out-of-line PERFORM has no END-PERFORM and an inline one
      *> is closed by its own, so neither is closed again; an END-ADD
      *> that closes an inner ADD leaves the outer one's added phrase
      *> after it.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCCLOSE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  X                  PIC 9 VALUE 1.
       01  Y                  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           EVALUATE X                                                   *>@ implicit-other=0
              WHEN 1                                                    *>@ when=1
                 EVALUATE X
                    WHEN 2 CONTINUE                                     *>@ when=0
                    WHEN OTHER                                          *>@ other=1
                       PERFORM P-1.
           EVALUATE X                                                   *>@ continuation=1 implicit-other=0
              WHEN 1                                                    *>@ when=1
                 PERFORM 1 TIMES                                        *>@ perform-body=1
                    EVALUATE X                                          *>@ implicit-other=0
                       WHEN 1 DISPLAY "IN"                              *>@ when=1
                 END-PERFORM
           END-EVALUATE
           ADD 1 TO X ON SIZE ERROR PERFORM P-1                         *>@ continuation=1 size-error=0 implicit-phrase=1
           END-ADD
           ADD 1 TO Y ON SIZE ERROR                                     *>@ continuation=1 size-error=0 implicit-phrase=1
              PERFORM 2 TIMES                                           *>@ perform-body=0
                 ADD 1 TO Y
              END-PERFORM
           END-ADD
           MOVE 9 TO X                                                  *>@ continuation=1
           ADD 1 TO X ON SIZE ERROR                                     *>@ size-error=1 implicit-phrase=0
              IF X > 0                                                  *>@ then=1 implicit-else=0
                 ADD 1 TO Y
                    NOT ON SIZE ERROR DISPLAY "INNER"                   *>@ not-size-error=1
              END-ADD.
           DISPLAY X Y                                                  *>@ continuation=1
           STOP RUN.
       P-1.                                                             *>@ paragraph=1
           DISPLAY "P-1".
