      *> Drives QCCANCEL: two calls, a CANCEL, a third call.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCCANCELD.
       PROCEDURE DIVISION.
           CALL "QCCANCEL"
           CALL "QCCANCEL"
           CANCEL "QCCANCEL"
           CALL "QCCANCEL"
           STOP RUN.
