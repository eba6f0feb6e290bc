      *> ENTRY FOR GO TO: places in the procedure that GO TO ENTRY jumps
      *> to, one of them inside an inline PERFORM; each starts a block
      *> counted by the jumps and by falling into it.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCGOENTRY.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  JUMP-ENTRY         PIC 9 VALUE 6.
           88  EXT-MODUS      VALUES 3, 4.
       PROCEDURE DIVISION.
           GO TO ENTRY 'STMT05'.                                        *>@ paragraph=1
       MAIN.                                                            *>@ paragraph=6
           GO TO ENTRY 'STMT01'
                       'STMT02'
                       'STMT03'
                       'STMT04'
                       'STMT05'
           DEPENDING ON JUMP-ENTRY
           DISPLAY 'NOT JUMPED'                                         *>@ continuation=1
           GOBACK.
       ENTRY FOR GO TO 'STMT01'                                         *>@ continuation=1
           DISPLAY 'STMT01'
       ENTRY FOR GO TO 'STMT02'                                         *>@ continuation=2
           PERFORM 3 TIMES                                              *>@ perform-body=6
       ENTRY FOR GO TO 'STMT03'                                         *>@ continuation=7
              DISPLAY 'STMT03'
       ENTRY FOR GO TO 'STMT04'  DISPLAY 'STMT04'                       *>@ continuation=8
              IF EXT-MODUS EXIT PERFORM END-IF                          *>@ then=2 implicit-else=6
           END-PERFORM
       ENTRY FOR GO TO 'STMT05'                                         *>@ continuation=6
           DISPLAY 'STMT05'
           SUBTRACT 1 FROM JUMP-ENTRY
           GO TO MAIN.
