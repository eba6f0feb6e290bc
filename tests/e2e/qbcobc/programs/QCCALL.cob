      *> CALL ... ON EXCEPTION of a program that is missing and of one
      *> that is there (whose own entry must not look like a failed
      *> call to its caller); RETURN-CODE passes through.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCCALL.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  TARGET-NAME        PIC X(20) VALUE "QCNOSUCH".
       01  OUTCOME            PIC X(10) VALUE SPACES.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           CALL TARGET-NAME
               ON EXCEPTION MOVE "MISSING" TO OUTCOME                   *>@ exception=1
               NOT ON EXCEPTION MOVE "FOUND" TO OUTCOME                 *>@ not-exception=0
           END-CALL
           DISPLAY OUTCOME                                              *>@ continuation=1
           MOVE "QCHELPER" TO TARGET-NAME
           CALL TARGET-NAME ON EXCEPTION DISPLAY "NO HELPER"            *>@ exception=0 implicit-phrase=1
           END-CALL
           DISPLAY "RETURNED " RETURN-CODE                              *>@ continuation=1
           MOVE 3 TO RETURN-CODE
           GOBACK.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCHELPER.
       PROCEDURE DIVISION.
           MOVE 12 TO RETURN-CODE                                       *>@ paragraph=1
           GOBACK.
       END PROGRAM QCHELPER.
       END PROGRAM QCCALL.
