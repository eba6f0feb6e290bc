// Trace output: the trace buffer, "trace.out", header records and flushing.
#pragma once

#include <cstdint>

namespace qb::collector {

// Registration of a mode-3 program: make sure the trace file is open, log "TRACE OUTPUT",
// write the program's header record.
void set_up_trace(uint32_t record_address);
// QUILBRANE_trace: record one 2-byte value for the registered block.
void trace_value(uint8_t* block, const uint8_t* value);
// End of run: pending values are written and the trace file is closed.
void close_trace();

}  // namespace qb::collector
