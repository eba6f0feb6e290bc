// Fuzz target: arbitrary bytes as a trace file. Decoding ends, and a file it accepts
// holds exactly its headers and values, with nothing left over.
#include <cstdint>
#include <cstdlib>

#include "trace_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qb::qbr::TraceContents contents = qb::qbr::decode_trace({data, size});
  if (!contents.error.empty()) return 0;
  size_t accounted = 0;
  for (const qb::qbr::TraceSegment& s : contents.segments) {
    size_t name = s.file_name.size();
    accounted += qb::qbr::TH_NAME + name +
                 (name % 2 == 0 ? qb::qbr::TH_TRAILER_EVEN : qb::qbr::TH_TRAILER_ODD) +
                 s.values.size() * qb::qbr::TRACE_VALUE_SIZE;
  }
  if (accounted != size) std::abort();
  return 0;
}
