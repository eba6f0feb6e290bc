// Reading the trace file ("trace.out"): a stream of header records, each naming the
// program whose 2-byte values follow it. The collector only writes this file; this is
// its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/bytes.h"

namespace qb::qbr {

// Header record: FF FF, the high-order byte of the name length L (0, since L is at most
// 100), the L bytes of the file name, then FF bytes up to an even length: 3 when L is
// even, 4 when L is odd. The low-order byte of L is not stored; the name ends at the
// first FF byte.
inline constexpr uint8_t TRACE_FILL_BYTE = 0xFF;
inline constexpr size_t TH_MARK = 0;         // 2 bytes FF FF
inline constexpr size_t TH_LENGTH_HIGH = 2;  // high-order byte of L
inline constexpr size_t TH_NAME = 3;         // first byte of the file name
inline constexpr size_t TH_TRAILER_EVEN = 3;
inline constexpr size_t TH_TRAILER_ODD = 4;
inline constexpr size_t TRACE_NAME_LIMIT = 100;
inline constexpr size_t TRACE_VALUE_SIZE = 2;  // as the caller held it: native order

// One header and the values that follow it, in file order.
struct TraceSegment {
  size_t header_offset = 0;
  std::string file_name;
  std::vector<uint16_t> values;
};

struct TraceContents {
  std::vector<TraceSegment> segments;
  std::string error;  // empty when the whole file was read; else "offset N: what is wrong"
};

// Decodes a whole trace file. A value FF FF is told from a header by what follows it:
// only FF FF 00, a name of 1 to 100 bytes (none below 0x20), and the right number of FF
// bytes form a header. The file must start with a header and end on a record boundary.
TraceContents decode_trace(ConstBytes file);

}  // namespace qb::qbr
