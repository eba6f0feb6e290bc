/* A stand-in for an instrumented program's module: the host loads copies of it under the
   programs' names, and each copy calls the recorder's entries from its own code, so that
   the recorder sees that module as the calling program. */
#include <stdint.h>

#ifdef _WIN32
#define QBPROG_EXPORT __declspec(dllexport)
#else
#define QBPROG_EXPORT __attribute__((visibility("default")))
#endif

typedef int32_t (*qb_main_entry)(uint8_t *block);
typedef int32_t (*qb_trace_entry)(uint8_t *block, const uint8_t *value);

/* Added to every result, so that the compiler cannot turn the calls into jumps (the
   recorder must find this module's code at its return address). */
volatile int32_t qbprog_zero = 0;

QBPROG_EXPORT int32_t qbprog_enter(qb_main_entry entry, uint8_t *block) {
  return entry(block) + qbprog_zero;
}

QBPROG_EXPORT int32_t qbprog_trace(qb_trace_entry entry, uint8_t *block, const uint8_t *value) {
  return entry(block, value) + qbprog_zero;
}
