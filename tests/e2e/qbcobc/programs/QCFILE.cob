      *> File statements: WRITE and READ ... AT END / NOT AT END on a
      *> sequential file, WRITE / READ / START ... INVALID KEY on an
      *> indexed one, a READ inside a loop ended by EXIT PERFORM.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCFILE.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT SEQ-FILE ASSIGN TO "qc-seq.dat"
               ORGANIZATION IS LINE SEQUENTIAL.
           SELECT KEY-FILE ASSIGN TO "qc-key.dat"
               ORGANIZATION IS INDEXED
               ACCESS MODE IS DYNAMIC
               RECORD KEY IS KEY-ID.
       DATA DIVISION.
       FILE SECTION.
       FD  SEQ-FILE.
       01  SEQ-RECORD         PIC X(5).
       FD  KEY-FILE.
       01  KEY-RECORD.
           05  KEY-ID         PIC 9(3).
           05  KEY-TEXT       PIC X(5).
       WORKING-STORAGE SECTION.
       01  N                  PIC 9 VALUE 0.
       01  LINES-READ         PIC 9 VALUE 0.
       PROCEDURE DIVISION.
       WRITE-SEQ.                                                       *>@ paragraph=1
           OPEN OUTPUT SEQ-FILE
           PERFORM 3 TIMES                                              *>@ perform-body=3
               MOVE "LINE" TO SEQ-RECORD
               WRITE SEQ-RECORD
           END-PERFORM
           CLOSE SEQ-FILE.                                              *>@ continuation=1
       READ-SEQ.                                                        *>@ paragraph=1
           OPEN INPUT SEQ-FILE
           PERFORM UNTIL 1 = 0                                          *>@ perform-body=4
               READ SEQ-FILE
                   AT END                                               *>@ at-end=1
                       EXIT PERFORM
                   NOT AT END                                           *>@ not-at-end=3
                       ADD 1 TO LINES-READ
               END-READ
           END-PERFORM                                                  
           CLOSE SEQ-FILE                                               *>@ continuation=1
           DISPLAY "READ " LINES-READ.
       KEYED.                                                           *>@ paragraph=1
           OPEN OUTPUT KEY-FILE
           PERFORM VARYING N FROM 1 BY 1 UNTIL N > 3                    *>@ perform-body=3
               MOVE N TO KEY-ID
               MOVE "KEYED" TO KEY-TEXT
               WRITE KEY-RECORD INVALID KEY DISPLAY "DUP"               *>@ invalid-key=0 implicit-phrase=3
               END-WRITE
           END-PERFORM
           MOVE 2 TO KEY-ID                                             *>@ continuation=1
           WRITE KEY-RECORD                                             
               INVALID KEY DISPLAY "DUPLICATE 2"                        *>@ invalid-key=1
               NOT INVALID KEY DISPLAY "WROTE 2"                        *>@ not-invalid-key=0
           END-WRITE
           CLOSE KEY-FILE                                               *>@ continuation=1
           OPEN INPUT KEY-FILE
           PERFORM VARYING N FROM 2 BY 3 UNTIL N > 5                    *>@ perform-body=2
               MOVE N TO KEY-ID
               READ KEY-FILE                                            *>@ implicit-phrase=1
                   INVALID KEY DISPLAY "NO KEY " N                      *>@ invalid-key=1
               END-READ
           END-PERFORM
           MOVE 9 TO KEY-ID                                             *>@ continuation=1
           START KEY-FILE KEY IS > KEY-ID                               *>@ implicit-phrase=0
               INVALID KEY DISPLAY "NOTHING AFTER 9"                    *>@ invalid-key=1
           END-START
           CLOSE KEY-FILE                                               *>@ continuation=1
           STOP RUN.
