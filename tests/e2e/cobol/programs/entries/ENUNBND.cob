      *> ENUNBND: no WORKING-STORAGE of its own, and a LOCAL-STORAGE item
      *> named by a word that cobc reads as a keyword only after an
      *> OCCURS clause (UNBOUNDED): the items qbcobc adds before it must
      *> not change how cobc reads it.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ENUNBND.
       DATA DIVISION.
       LOCAL-STORAGE SECTION.
       01  UNBOUNDED.
           03 ATTRIBUTES  PIC 9 VALUE 0.
       PROCEDURE DIVISION.
           DISPLAY UNBOUNDED ATTRIBUTES
           STOP RUN.
