      *> A program that reads the last exception before raising any:
      *> where the recorder is not loaded, the call that finds it
      *> missing must not show through FUNCTION EXCEPTION-STATUS.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCEXCST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  MISSING            PIC X(8) VALUE "QCNOSUCH".
       PROCEDURE DIVISION.
       SHOW-STATUS.                                                     *>@ paragraph=1
           DISPLAY "STATUS [" FUNCTION EXCEPTION-STATUS "]"
           DISPLAY "WHERE [" FUNCTION EXCEPTION-LOCATION "]"
           CALL MISSING                                                 *>@ implicit-phrase=0
               ON EXCEPTION                                             *>@ exception=1
                   DISPLAY "NOT FOUND"
           END-CALL
           DISPLAY "STATUS [" FUNCTION EXCEPTION-STATUS "]"             *>@ continuation=1
           STOP RUN.
