      *> XML GENERATE and JSON GENERATE with their phrases: SUPPRESS
      *> ... WHEN, COUNT IN, NAME OF, WITH ATTRIBUTES, and ON EXCEPTION,
      *> with and without END-; a NOT ON EXCEPTION after an arm that
      *> ends in a DISPLAY is the DISPLAY's, as cobc reads it. (Without
      *> a JSON library JSON GENERATE does nothing and succeeds.)
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCXMLJSON.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  REC.
           03  B              PIC X(3) VALUE SPACES.
           03  C              PIC X(3) VALUE "abc".
           03  Q              PIC 9(3) VALUE ZERO.
       01  OUT-TEXT           PIC X(100).
       01  SHORT-TEXT         PIC X(5).
       01  N                  PIC 9(4).
       PROCEDURE DIVISION.
       MAIN-PARA.                                                       *>@ paragraph=1
           XML GENERATE OUT-TEXT FROM REC SUPPRESS WHEN SPACES
           DISPLAY FUNCTION TRIM (OUT-TEXT)
           XML GENERATE OUT-TEXT FROM REC COUNT IN N                    *>@ implicit-phrase=1
               WITH ATTRIBUTES
               NAME OF C IS "cee"
               SUPPRESS B WHEN SPACES, EVERY ATTRIBUTE WHEN ZERO
               ON EXCEPTION                                             *>@ exception=0
                   MOVE 1 TO N
           END-XML
           DISPLAY FUNCTION TRIM (OUT-TEXT) " " N                       *>@ continuation=1
           XML GENERATE SHORT-TEXT FROM REC                             *>@ implicit-phrase=0
               ON EXCEPTION DISPLAY "TOO SHORT " XML-CODE               *>@ exception=1
               NOT ON EXCEPTION DISPLAY "SHOWN"                         *>@ not-exception=1
           END-XML
           JSON GENERATE OUT-TEXT FROM REC COUNT N                      *>@ continuation=1 implicit-phrase=1
               NAME OF C IS "cee"
               SUPPRESS B
               ON EXCEPTION MOVE 9 TO N                                 *>@ exception=0
           END-JSON
           DISPLAY N                                                    *>@ continuation=1
           XML GENERATE OUT-TEXT FROM REC SUPPRESS EVERY NONNUMERIC     *>@ implicit-phrase=1
               WHEN SPACES
               EXCEPTION DISPLAY "NOT EXPECTED".                        *>@ exception=0
           DISPLAY FUNCTION TRIM (OUT-TEXT)                             *>@ continuation=1
           STOP RUN.
