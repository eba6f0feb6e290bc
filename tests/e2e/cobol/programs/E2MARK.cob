      *> E2MARK: the main program of the marker runs, itself not
      *> instrumented: calls E2WRBIT and E2WRCNT once each and ends with
      *> status 0.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2MARK.
       PROCEDURE DIVISION.
           CALL "E2WRBIT"
           CALL "E2WRCNT"
           MOVE 0 TO RETURN-CODE
           STOP RUN.
