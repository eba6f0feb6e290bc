/* Preloaded into a run of the benchmark application: writes to the file named by
   EXIT_CLOCK_FILE how many microseconds passed from the program's STOP RUN (its call of
   the COBOL run-time's cob_stop_run, or of exit) to the end of the process's last
   clean-up: this object's own destructor, which runs after the exit handlers and after
   the destructors of every module loaded after it. The run-time unloads the modules it
   loaded before it calls exit, and a coverage route writes its data as they go, so the
   clock starts at STOP RUN. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static struct timespec exit_called;
static int exiting;

static void start_clock(void) {
  if (exiting) return;
  clock_gettime(CLOCK_MONOTONIC, &exit_called);
  exiting = 1;
}

void cob_stop_run(const int status) {
  void (*real_stop_run)(const int) = (void (*)(const int))dlsym(RTLD_NEXT, "cob_stop_run");
  start_clock();
  real_stop_run(status);
  abort();
}

void exit(int status) {
  void (*real_exit)(int) = (void (*)(int))dlsym(RTLD_NEXT, "exit");
  start_clock();
  real_exit(status);
  abort();
}

__attribute__((destructor)) static void report(void) {
  struct timespec now;
  const char *file = getenv("EXIT_CLOCK_FILE");
  FILE *out;
  if (!exiting || file == NULL) return;
  clock_gettime(CLOCK_MONOTONIC, &now);
  out = fopen(file, "a");
  if (out == NULL) return;
  fprintf(out, "%ld\n",
          (long)((now.tv_sec - exit_called.tv_sec) * 1000000L +
                 (now.tv_nsec - exit_called.tv_nsec) / 1000L));
  fclose(out);
}
