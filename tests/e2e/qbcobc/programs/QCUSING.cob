      *> A PROCEDURE DIVISION header with USING in its several forms
      *> (BY REFERENCE, BY VALUE, OPTIONAL) over lines, and an ENTRY
      *> with a USING of its own. (cobc 3.1.2 has no RETURNING for a
      *> program; QCFUNCID has it on functions.)
       IDENTIFICATION DIVISION.
       PROGRAM-ID. QCUSING.
       DATA DIVISION.
       LINKAGE SECTION.
       01  A                  PIC 9(4).
       01  B                  USAGE BINARY-LONG.
       01  CC                   PIC X(4).
       PROCEDURE DIVISION USING BY REFERENCE A
                                BY VALUE B
                                BY REFERENCE OPTIONAL CC.
       MAIN-PARA.                                                       *>@ paragraph=2
           IF CC OMITTED                                                 *>@ then=1
               DISPLAY "A " A " B " B " NO C"
           ELSE                                                         *>@ else=1
               DISPLAY "A " A " B " B " C " CC
           END-IF
           COMPUTE RETURN-CODE = A + B                                            *>@ continuation=2
           GOBACK.
           ENTRY "QCUSING2" USING A.                                    *>@ entry=1
           DISPLAY "ENTRY A " A
           MOVE 9 TO RETURN-CODE
           GOBACK.
