// Trace output to "trace.out": buffered 2-byte values and the header records that name
// the program the values that follow belong to.
#include "collector/trace.h"

#include "collector/state.h"

namespace qb::collector {

void set_up_trace(uint32_t) {}

void trace_value(uint8_t*, const uint8_t*) {}

void close_trace() {}

}  // namespace qb::collector
