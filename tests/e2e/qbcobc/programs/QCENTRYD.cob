      *> Drives QCENTRY: its main entry once, its ENTRY point twice.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCENTRYD.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  A                  PIC 9 VALUE 3.
       PROCEDURE DIVISION.
           CALL "QCENTRY" USING A
           CALL "QCALT" USING A
           MOVE 7 TO A
           CALL "QCALT" USING A
           STOP RUN.
