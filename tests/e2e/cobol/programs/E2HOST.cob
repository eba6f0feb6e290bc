      *> E2HOST: a main program that is not instrumented, standing in
      *> for a host that runs E2CNT and E2BITS as stored procedures: it
      *> calls each, cancels it and tells the recorder through the host
      *> interface qbrt_cancel_program. Ends with status 0.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2HOST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-ONE                     PIC 9 VALUE 1.
       01  WS-TWO                     PIC 9 VALUE 2.
       01  WS-IGNORED                 BINARY-LONG.
       PROCEDURE DIVISION.
           CALL "E2CNT" USING WS-ONE
           CALL "E2BITS" USING WS-TWO
           CANCEL "E2CNT"
           DISPLAY "cancelled E2CNT"
           CALL "qbrt_cancel_program" USING BY REFERENCE Z"E2CNT"
               RETURNING WS-IGNORED
           DISPLAY "host cancelled E2CNT"
           CANCEL "E2BITS"
           CALL "qbrt_cancel_program" USING BY REFERENCE Z"E2BITS"
               RETURNING WS-IGNORED
           DISPLAY "host cancelled E2BITS"
           MOVE 0 TO RETURN-CODE
           STOP RUN.
