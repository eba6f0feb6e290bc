      *> QBENTRY: hands the control block to the recorder and addresses
      *> the coverage buffer. Copy it as the first statement of the
      *> PROCEDURE DIVISION (and of every ENTRY):
      *>     COPY QBENTRY.
      *> Without the recorder loaded the program runs as usual and
      *> records nothing. RETURN-CODE is left as it was.
           IF QB-PCB-TIMESTAMP = SPACES
               MOVE FUNCTION WHEN-COMPILED (1:14) TO QB-PCB-TIMESTAMP
           END-IF
           CALL "QUILBRANE" USING QB-PCB RETURNING QB-RESULT
               ON EXCEPTION CONTINUE
           END-CALL
           IF QB-PCB-BUFFER-ADDRESS = 0
               SET QB-NOT-RECORDING TO TRUE
           ELSE
               SET QB-RECORDING TO TRUE
               MOVE QB-PCB-BUFFER-ADDRESS TO QB-POINTER-LOW
               MOVE 0 TO QB-POINTER-HIGH
               SET ADDRESS OF QB-BUFFER TO QB-POINTER
           END-IF
