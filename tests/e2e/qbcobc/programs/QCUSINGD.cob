      *> Drives QCUSING: twice by its main entry (with and without C),
      *> once by its ENTRY point.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCUSINGD.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  A                  PIC 9(4) VALUE 12.
       01  B                  USAGE BINARY-LONG VALUE 30.
       01  CC                   PIC X(4) VALUE "CCCC".
       PROCEDURE DIVISION.
           CALL "QCUSING" USING BY REFERENCE A BY VALUE B
               BY REFERENCE CC
           DISPLAY "R " RETURN-CODE
           CALL "QCUSING" USING A BY VALUE B BY REFERENCE OMITTED
           DISPLAY "R " RETURN-CODE
           CALL "QCUSING2" USING A
           DISPLAY "R " RETURN-CODE
           MOVE 0 TO RETURN-CODE
           STOP RUN.
