*> A free-format copybook whose counter the COPY statement names.
    IF :COUNTER: > 0
        ADD 1 TO :COUNTER:
    END-IF
