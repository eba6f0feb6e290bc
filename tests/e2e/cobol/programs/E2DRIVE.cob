      *> E2DRIVE: the main program of the end-to-end runs. Its command
      *> line is a list of two-character operations:
      *>   aN  call E2CNT with N        bN  call E2BITS with N
      *>   tN  call E2TRACE with N      c0  cancel E2CNT
      *>   d0  change to directory "sub" through CBL_CHANGE_DIR
      *>   v0  call E2BADV (control block of version 3)
      *>   g0  wait until a file "go" exists in the current directory
      *> Each operation is shown as "op XN"; the run ends with status 3.
      *> Counts mode, 4 blocks: 1 entry, 2 per operation, 3 unknown
      *> operation, 4 end of run.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. E2DRIVE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY QBBLOCK REPLACING ==:MODE:== BY ==2== ==:ITEMS:== BY ==4==.
       01  WS-OPERATIONS              PIC X(200) VALUE SPACES.
       01  WS-AT                      BINARY-LONG.
       01  WS-OPERATION               PIC X.
       01  WS-ARGUMENT                PIC 9.
       01  WS-DIRECTORY               PIC X(4) VALUE "sub".
       01  WS-GO-FILE                 PIC X(3) VALUE "go".
       01  WS-FILE-DETAILS            PIC X(16).
       01  WS-WAITED                  BINARY-LONG.
       01  WS-PAUSE                   BINARY-DOUBLE VALUE 100000.
       LINKAGE SECTION.
       COPY QBBUFFER.
       PROCEDURE DIVISION.
           MOVE "20260101000001" TO QB-PCB-TIMESTAMP
           COPY QBENTRY.
           COPY QBCOUNT REPLACING ==:N:== BY ==1==.
           ACCEPT WS-OPERATIONS FROM COMMAND-LINE
           PERFORM VARYING WS-AT FROM 1 BY 2
                   UNTIL WS-AT > 199 OR WS-OPERATIONS (WS-AT:1) = SPACE
               MOVE WS-OPERATIONS (WS-AT:1) TO WS-OPERATION
               MOVE WS-OPERATIONS (WS-AT + 1:1) TO WS-ARGUMENT
               DISPLAY "op " WS-OPERATION WS-ARGUMENT
               COPY QBCOUNT REPLACING ==:N:== BY ==2==.
               EVALUATE WS-OPERATION
                   WHEN "a"
                       CALL "E2CNT" USING WS-ARGUMENT
                   WHEN "b"
                       CALL "E2BITS" USING WS-ARGUMENT
                   WHEN "t"
                       CALL "E2TRACE" USING WS-ARGUMENT
                   WHEN "c"
                       CANCEL "E2CNT"
                   WHEN "d"
                       CALL "CBL_CHANGE_DIR" USING WS-DIRECTORY
                   WHEN "v"
                       CALL "E2BADV"
                   WHEN "g"
                       MOVE 0 TO WS-WAITED
                       CALL "CBL_CHECK_FILE_EXIST" USING WS-GO-FILE
                           WS-FILE-DETAILS
                       PERFORM UNTIL RETURN-CODE = 0 OR WS-WAITED > 300000
                           CALL "CBL_GC_NANOSLEEP" USING WS-PAUSE
                           ADD 1 TO WS-WAITED
                           CALL "CBL_CHECK_FILE_EXIST" USING WS-GO-FILE
                               WS-FILE-DETAILS
                       END-PERFORM
                   WHEN OTHER
                       COPY QBCOUNT REPLACING ==:N:== BY ==3==.
               END-EVALUATE
           END-PERFORM
           COPY QBCOUNT REPLACING ==:N:== BY ==4==.
           MOVE 3 TO RETURN-CODE
           STOP RUN.
