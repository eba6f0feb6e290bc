      *> A REPORT SECTION program: INITIATE, GENERATE, TERMINATE, a
      *> declarative USE BEFORE REPORTING, a numeric paragraph name;
      *> the report is read back and shown.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCREPORT.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT REPORT-FILE ASSIGN TO "QCREPORT.TXT"
               ORGANIZATION LINE SEQUENTIAL.
           SELECT READ-BACK ASSIGN TO "QCREPORT.TXT"
               ORGANIZATION LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  REPORT-FILE
           REPORT IS RWCS-REPORT.
       FD  READ-BACK.
       01  BACK-LINE          PIC X(40).
       WORKING-STORAGE SECTION.
       01  N                  PIC 99 VALUE 0.
       01  EOF-FLAG           PIC X VALUE "N".
       01  USES           PIC 99 VALUE 0.
       REPORT SECTION.
       RD  RWCS-REPORT
           CONTROLS ARE FINAL
           PAGE LIMIT 12
               HEADING 1
               FIRST DETAIL 4
               LAST DETAIL 7.
       01  TYPE REPORT HEADING LINE 1.
           05 COL 1 VALUE 'RH'.
       01  PAGE-HEAD TYPE PAGE HEADING LINE PLUS 1.
           05 COL 1 VALUE 'PH'.
       01  DETAIL-LINE TYPE DETAIL LINE PLUS 1.
           05 COL 1 VALUE 'DE'.
           05 COL 4 PIC 99 SOURCE N.
       01  TOTAL-FOOT TYPE CONTROL FOOTING FINAL LINE PLUS 1.
           05 COL 1 VALUE 'TF'.
           05 COL 4 PIC 99 SOURCE USES.
       01  TYPE PAGE FOOTING LINE NUMBER 10.
           05 COL 1 VALUE 'PF'.
       01  TYPE REPORT FOOTING LINE NUMBER PLUS 1.
           05 COL 1 VALUE 'RF'.
       PROCEDURE DIVISION.
       DECLARATIVES.
       FOOT-COUNT SECTION.                                              *>@ section=1
           USE BEFORE REPORTING TOTAL-FOOT.
       FOOT-COUNT-PARA.                                                 *>@ paragraph=1
           ADD 1 TO USES.
       END DECLARATIVES.
       010-MAIN SECTION.                                                *>@ section=1
       1.  OPEN OUTPUT REPORT-FILE                                      *>@ paragraph=1
           INITIATE RWCS-REPORT
           PERFORM 6 TIMES                                              *>@ perform-body=6
               ADD 1 TO N
               GENERATE DETAIL-LINE
           END-PERFORM
           TERMINATE RWCS-REPORT                                        *>@ continuation=1
           CLOSE REPORT-FILE
           OPEN INPUT READ-BACK
           PERFORM UNTIL EOF-FLAG = "Y"                                 *>@ perform-body=25
               READ READ-BACK                                           *>@ implicit-phrase=24
                   AT END MOVE "Y" TO EOF-FLAG                          *>@ at-end=1
               END-READ
               IF EOF-FLAG = "N"                                        *>@ continuation=25 then=24 implicit-else=1
                   DISPLAY "[" FUNCTION TRIM (BACK-LINE TRAILING) "]"
               END-IF
           END-PERFORM
           CLOSE READ-BACK                                              *>@ continuation=1
           DISPLAY "USES " USES
           STOP RUN.
