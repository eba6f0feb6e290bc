      *> QBTRACE: reports a trace event with a value (mode 3); the
      *> recorder appends the value to "trace.out":
      *>     COPY QBTRACE REPLACING ==:V:== BY ==301==.
      *> In a program of another mode it reports nothing.
           IF QB-RECORDING AND QB-TRACE-MODE
               MOVE :V: TO QB-TRACE-VALUE
               CALL "QUILBRANE_trace" USING QB-PCB QB-TRACE-VALUE
                   RETURNING QB-RESULT
                   ON EXCEPTION CONTINUE
               END-CALL
           END-IF
