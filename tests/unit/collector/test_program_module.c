/* A stand-in for an instrumented program's module: tests load copies of it under
   different names and enter the collector with an address inside each copy. */
int qb_test_program_anchor(void) { return 1; }
