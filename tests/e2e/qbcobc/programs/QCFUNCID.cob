      *> User-defined functions (FUNCTION-ID) named in the REPOSITORY of
      *> the program that uses them: each a program with its own
      *> blocks, all in the one module.
       IDENTIFICATION DIVISION.
       FUNCTION-ID. TWICE.
       DATA DIVISION.
       LINKAGE SECTION.
       01  ARG                PIC 9(4).
       01  RESULT             PIC 9(5).
       PROCEDURE DIVISION USING ARG RETURNING RESULT.
       TWICE-MAIN.                                                      *>@ paragraph=3
           IF ARG > 100                                                 *>@ then=2
               COMPUTE RESULT = ARG
           ELSE                                                         *>@ else=1
               COMPUTE RESULT = ARG * 2
           END-IF
           GOBACK.                                                      *>@ continuation=3
       END FUNCTION TWICE.
       IDENTIFICATION DIVISION.
       FUNCTION-ID. HALF.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  CALLS              PIC 9 VALUE 0.
       LINKAGE SECTION.
       01  ARG                PIC 9(4).
       01  RESULT             PIC 9(4).
       PROCEDURE DIVISION USING ARG RETURNING RESULT.
           ADD 1 TO CALLS                                               *>@ paragraph=2
           DIVIDE ARG BY 2 GIVING RESULT
           GOBACK.
       END FUNCTION HALF.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCFUNCID.
       ENVIRONMENT DIVISION.
       CONFIGURATION SECTION.
       REPOSITORY.
           FUNCTION TWICE
           FUNCTION HALF
           FUNCTION ALL INTRINSIC.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  N                  PIC 9(4) VALUE 21.
       01  M                  PIC 9(4) VALUE 500.
       PROCEDURE DIVISION.
           DISPLAY TWICE (N) " " TWICE (M) " " HALF (N)                 *>@ paragraph=1
           DISPLAY TWICE (HALF (M))
           DISPLAY TRIM ("  X  ")
           STOP RUN.
       END PROGRAM QCFUNCID.
