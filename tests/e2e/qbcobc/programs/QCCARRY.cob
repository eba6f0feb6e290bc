      *> Runs blocks as often as the counts where a cell's low byte
      *> overflows into the higher ones, and one where two carry at once.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCCARRY.
       PROCEDURE DIVISION.
           PERFORM 255 TIMES
               CONTINUE
           END-PERFORM
           PERFORM 256 TIMES
               CONTINUE
           END-PERFORM
           PERFORM 257 TIMES
               CONTINUE
           END-PERFORM
           PERFORM 65535 TIMES
               CONTINUE
           END-PERFORM
           PERFORM 65536 TIMES
               CONTINUE
           END-PERFORM
           PERFORM 70000 TIMES
               CONTINUE
           END-PERFORM
           STOP RUN.
