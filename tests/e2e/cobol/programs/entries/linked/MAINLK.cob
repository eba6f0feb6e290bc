      *> MAINLK: the main program linked with both util objects; calls
      *> UTILA once and UTILB three times.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. MAINLK.
       PROCEDURE DIVISION.
           CALL "UTILA"
           CALL "UTILB"
           CALL "UTILB"
           CALL "UTILB"
           STOP RUN.
