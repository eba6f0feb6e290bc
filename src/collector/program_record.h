// Layouts of the instrumented program's control block and of the 315-byte program record
// (which is also the record of a results-file entry), with the coverage-buffer sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/bytes.h"

namespace qb::collector {

// PROGRAM-COVERAGE-BLOCK, in the instrumented program's storage (at least 28 bytes).
inline constexpr size_t PCB_BUFFER_ADDRESS = 0;  // 4-byte native address
inline constexpr size_t PCB_RECORD_ADDRESS = 4;  // 4-byte native address
inline constexpr size_t PCB_MODE = 4;            // before registration: the mode byte
inline constexpr size_t PCB_ITEM_COUNT = 8;      // 4-byte big-endian
inline constexpr size_t PCB_VERSION = 12;        // 2-byte big-endian, must be 2
inline constexpr Field PCB_TIMESTAMP{14, 14};
inline constexpr size_t PCB_HEAD_SIZE = 14;  // bytes 0-13, read and rewritten as one piece
inline constexpr size_t PCB_SIZE = 28;
inline constexpr uint16_t PCB_INTERFACE_VERSION = 2;

// A block that qbcobc generated says so in bytes 5-7 (which nothing reads before the
// record address is stored there): "QB" and a flags byte. It then has the fields below
// after byte 28, which registration fills so that the program counts its later entries
// itself.
inline constexpr size_t PCB_SIGNATURE = 5;  // 2 bytes, "QB"
inline constexpr size_t PCB_FLAGS = 7;
inline constexpr uint8_t PCB_FLAG_FAST_ENTRY = 0x01;
inline constexpr uint8_t PCB_FLAG_NATIVE_COUNTERS = 0x02;
inline constexpr size_t PCB_GENERATION_AT = 28;    // 4-byte native address; 0 = count by calling
inline constexpr size_t PCB_GENERATION_SEEN = 32;  // 4-byte native: the generation registered in
inline constexpr size_t PCB_CALLS_AT = 36;         // 4-byte native address of the call count
inline constexpr size_t PCB_COUNTERS_AT = 40;      // 4-byte native address of native counters
// The file the compilation wrote when that is not what runs (an object linked later),
// space-padded; blank otherwise.
inline constexpr Field PCB_UNIT_NAME{44, 100};
inline constexpr size_t PCB_EXTENDED_SIZE = 144;
static_assert(PCB_UNIT_NAME.end() == PCB_EXTENDED_SIZE);

// Native counters: one native count of the size of an address per item (the program
// counts in an address-sized item), behind the coverage buffer in the record's area, at
// an offset rounded up to that size.
inline constexpr uint32_t NATIVE_COUNTER_SIZE = sizeof(void*);

// Counting modes: the low two bits of the mode byte.
inline constexpr uint8_t MODE_MASK = 0x03;
inline constexpr uint8_t MODE_CELLS = 0;    // one 3-byte cell per item
inline constexpr uint8_t MODE_BIT_MAP = 1;  // one bit per item
inline constexpr uint8_t MODE_COUNTS = 2;   // one 3-byte big-endian count per item
inline constexpr uint8_t MODE_TRACE = 3;    // 3-byte cells plus trace events
inline constexpr uint32_t CELL_SIZE = 3;
inline constexpr uint32_t COUNT_LIMIT = 16777215;  // largest 3-byte count

// PROGRAM-RECORD: 315 bytes; binary fields big-endian unless marked.
inline constexpr size_t PR_NEXT = 0;        // 4-byte native address
inline constexpr size_t PR_ALLOC_SIZE = 4;  // 315 + PR_BUFFER_SIZE
inline constexpr size_t PR_BUFFER_SIZE = 8;
inline constexpr size_t PR_ITEM_COUNT = 12;
inline constexpr size_t PR_ITEMS_EXECUTED = 16;
inline constexpr size_t PR_CALL_COUNT = 20;  // 4-byte little-endian (native)
inline constexpr size_t PR_MERGED_FLAG = 24;
inline constexpr size_t PR_MODE = 25;
inline constexpr size_t PR_NAME_START = 26;        // 2-byte, 1-based position in PR_FILE_NAME
inline constexpr size_t PR_NAME_LENGTH = 28;       // 2-byte
inline constexpr size_t PR_FILE_NAME_LENGTH = 30;  // 2-byte
inline constexpr Field PR_TIMESTAMP{32, 14};
inline constexpr size_t PR_RESERVED = 46;  // 4 bytes, 0
inline constexpr Field PR_FILE_NAME{50, 265};
inline constexpr size_t PROGRAM_RECORD_SIZE = 315;
static_assert(PR_FILE_NAME.end() == PROGRAM_RECORD_SIZE);

// Coverage-buffer size for a mode and item count: mode 1, item count / 8 + 2; other modes
// 3 x item count. Empty when the size does not fit 4-byte arithmetic (an allocation
// failure for the caller, never a wrapped small buffer).
inline std::optional<uint32_t> coverage_buffer_size(uint8_t mode, uint32_t item_count) {
  if ((mode & MODE_MASK) == MODE_BIT_MAP) return item_count / 8 + 2;
  uint64_t size = uint64_t{CELL_SIZE} * item_count;
  if (size + PROGRAM_RECORD_SIZE > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(size);
}

}  // namespace qb::collector
