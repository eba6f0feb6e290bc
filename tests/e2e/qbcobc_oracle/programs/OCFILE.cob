      * Files and calls: READ with AT END / NOT AT END, CALL with ON
      * EXCEPTION / NOT ON EXCEPTION, and a nested program. In TRY-CALLS
      * the NOT ON EXCEPTION phrase belongs to the DISPLAY before it (a
      * DISPLAY takes the phrase too), not to the CALL: the compiler reads
      * it so, and so must the instrumenter.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. OCFILE.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT WORK-FILE ASSIGN TO "ocfile.dat"
               ORGANIZATION IS LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD WORK-FILE.
       01 WORK-RECORD   PIC X(10).
       WORKING-STORAGE SECTION.
       01 I             PIC 9(2) VALUE 0.
       01 RECORDS-READ  PIC 9(4) VALUE 0.
       01 EOF-FLAG      PIC X    VALUE "N".
       01 TARGET        PIC X(8) VALUE "OCNEST".
       PROCEDURE DIVISION.
       MAIN-LINE.
           OPEN OUTPUT WORK-FILE
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > 4
               MOVE I TO WORK-RECORD
               WRITE WORK-RECORD
           END-PERFORM
           CLOSE WORK-FILE
           OPEN INPUT WORK-FILE
           PERFORM UNTIL EOF-FLAG = "Y"
               READ WORK-FILE
                   AT END
                       MOVE "Y" TO EOF-FLAG
                   NOT AT END
                       ADD 1 TO RECORDS-READ
               END-READ
           END-PERFORM
           CLOSE WORK-FILE
           PERFORM TRY-CALLS
           MOVE "OCNONE" TO TARGET
           PERFORM TRY-CALLS
           DISPLAY "READ " RECORDS-READ
           STOP RUN.
       TRY-CALLS.
           CALL TARGET
               ON EXCEPTION
                   DISPLAY "NO " TARGET
               NOT ON EXCEPTION
                   DISPLAY "CALLED " TARGET
           END-CALL.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. OCNEST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 CALLS         PIC 9(2) VALUE 0.
       PROCEDURE DIVISION.
       NEST-MAIN.
           ADD 1 TO CALLS
           IF CALLS = 1
               DISPLAY "NESTED FIRST"
           ELSE
               DISPLAY "NESTED AGAIN"
           END-IF
           GOBACK.
       END PROGRAM OCNEST.
       END PROGRAM OCFILE.
