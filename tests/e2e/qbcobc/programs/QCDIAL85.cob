      *> Compiled with -std=cobol85, whose reserved words are not the
      *> default's: EXHIBIT and INITIALISE are the program's own names
      *> there (a paragraph and a data item).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCDIAL85.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  INITIALISE         PIC 9 VALUE 3.
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           PERFORM EXHIBIT 2 TIMES
           DISPLAY INITIALISE                                           *>@ continuation=1
           STOP RUN.
       EXHIBIT.                                                         *>@ paragraph=2
           ADD 1 TO INITIALISE.
