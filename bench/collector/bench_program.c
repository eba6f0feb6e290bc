/* A stand-in for an instrumented program's module: the benchmark loads copies of it under
   distinct names and enters the collector with an address inside each copy, so that the
   run-time's own program information identifies every program. */
int qb_bench_program_anchor(void) { return 1; }
