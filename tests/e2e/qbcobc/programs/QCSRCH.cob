      *> SEARCH with AT END and two WHENs, SEARCH without AT END, and
      *> SEARCH ALL over a sorted table.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCSRCH.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  TABLE-AREA.
           05  ENTRY-VALUE    PIC 99 OCCURS 5 TIMES
                              ASCENDING KEY IS ENTRY-VALUE
                              INDEXED BY IX.
       01  WANTED             PIC 99.
       01  N                  PIC 9.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM VARYING N FROM 1 BY 1 UNTIL N > 5                    *>@ perform-body=5
               COMPUTE ENTRY-VALUE (N) = N * 10
           END-PERFORM
           PERFORM FIND-IT VARYING WANTED FROM 10 BY 15                 *>@ continuation=1
               UNTIL WANTED > 60
           STOP RUN.                                                    *>@ continuation=1
       FIND-IT.                                                         *>@ paragraph=4
           SET IX TO 1
           SEARCH ENTRY-VALUE
               AT END                                                   *>@ at-end=0
                   DISPLAY "NOT FOUND " WANTED
               WHEN ENTRY-VALUE (IX) = WANTED                           *>@ search-when=2
                   DISPLAY "FOUND " WANTED
               WHEN ENTRY-VALUE (IX) > 45                               *>@ search-when=2
                   DISPLAY "PAST " WANTED
           END-SEARCH
           SET IX TO 1                                                  *>@ continuation=4
           SEARCH ENTRY-VALUE                                           *>@ implicit-phrase=2
               WHEN ENTRY-VALUE (IX) = WANTED                           *>@ search-when=2
                   CONTINUE
           END-SEARCH
           SEARCH ALL ENTRY-VALUE                                       *>@ continuation=4
               AT END DISPLAY "ALL: NO " WANTED                         *>@ at-end=2
               WHEN ENTRY-VALUE (IX) = WANTED                           *>@ search-when=2
                   DISPLAY "ALL: YES " WANTED
           END-SEARCH.
