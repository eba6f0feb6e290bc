      *> Context-sensitive words as names under -std=ibm-strict: cobc
      *> reads UNBOUNDED as a keyword once it has met an OCCURS clause,
      *> so the inserted items (which have one) come after these.
       IDENTIFICATION   DIVISION.
       PROGRAM-ID.      QCCTXWRD.
       DATA             DIVISION.
       WORKING-STORAGE  SECTION.
       01  UNBOUNDED.
           03 ATTRIBUTES  PIC 9 VALUE 0.
       01  LOC.
           03 NAMESPACE   PIC 9 VALUE 1.
       PROCEDURE        DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           IF NAMESPACE IN LOC = 1                                      *>@ then=1 implicit-else=0
               MOVE 5 TO ATTRIBUTES
           END-IF
           DISPLAY UNBOUNDED ATTRIBUTES                                 *>@ continuation=1
                   NAMESPACE IN LOC
           STOP RUN.
