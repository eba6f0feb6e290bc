      *> Runs one block more often than a 3-byte count can hold.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCSAT.
       PROCEDURE DIVISION.
           PERFORM 16777300 TIMES
               CONTINUE
           END-PERFORM
           STOP RUN.
