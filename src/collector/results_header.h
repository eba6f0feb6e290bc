// Layout of the 22-byte results-file header. The entries that follow it have the layout
// of the program record (program_record.h) followed by the coverage data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/bytes.h"

namespace qb::collector {

inline constexpr Field RH_RUN_DATE{0, 6};   // digits YYMMDD
inline constexpr Field RH_RUN_TIME{6, 8};   // digits HHMMSShh
inline constexpr size_t RH_END_OFFSET = 14; // 4-byte big-endian, 22 when no entries
inline constexpr size_t RH_RUN_COUNT = 18;  // 2-byte big-endian
inline constexpr size_t RH_VERSION = 20;    // 2-byte big-endian, written as 2
inline constexpr size_t RESULTS_HEADER_SIZE = 22;
inline constexpr uint16_t RESULTS_FORMAT_VERSION = 2;

}  // namespace qb::collector
