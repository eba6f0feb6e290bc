      *> A user-defined function alone in its module.
       IDENTIFICATION DIVISION.
       FUNCTION-ID. QCTWICE.
       DATA DIVISION.
       LINKAGE SECTION.
       01  X                  PIC 9.
       01  R                  PIC 99.
       PROCEDURE DIVISION USING X RETURNING R.
           COMPUTE R = X * 2
           GOBACK.
       END FUNCTION QCTWICE.
