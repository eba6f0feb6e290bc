// The configuration record: the settings of a run, passed by reference from the
// collector to gntcfg, 541 bytes with no gaps. One layout with named offsets, shared by
// the configuration reader and the collector.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "runtime/bytes.h"

namespace qb::config {

inline constexpr size_t CFG_NAME_WIDTH = 265;

inline constexpr size_t CFG_DEBUG = 0;                     // 1-byte flag, initial 0
inline constexpr size_t CFG_LOG_FILE = 1;                  // 1-byte flag, initial 0
inline constexpr size_t CFG_ECHOLOG = 2;                   // 1-byte flag, initial 1
inline constexpr size_t CFG_ACCUMULATE = 3;                // 1-byte flag, initial 1
inline constexpr size_t CFG_DISABLED = 4;                  // 1-byte flag, initial 0
inline constexpr size_t CFG_TIMESTAMP = 5;                 // 1-byte flag, initial 1
inline constexpr size_t CFG_COMMIT_TRACE = 6;              // 1-byte flag, initial 0
inline constexpr size_t TRACE_FILE_OPEN = 7;               // collector's own, initial 0
inline constexpr Field CFG_RESULT{8, CFG_NAME_WIDTH};      // "run-????" space-padded
inline constexpr Field CFG_LOG_NAME{273, CFG_NAME_WIDTH};  // "QUILBRANE.log" space-padded
inline constexpr size_t CFG_STORED_PROCEDURE = 538;        // 1-byte flag, initial 0
inline constexpr size_t CFG_INFO_LEVEL = 539;              // collector's own, initial 0
inline constexpr size_t RESULTS_FILE_OPEN = 540;           // collector's own, initial 0
inline constexpr size_t CONFIG_RECORD_SIZE = 541;
static_assert(CFG_LOG_NAME.end() == CFG_STORED_PROCEDURE);

using ConfigRecord = std::array<uint8_t, CONFIG_RECORD_SIZE>;

// A record holding the initial values.
inline ConfigRecord initial_config_record() {
  ConfigRecord r{};
  r[CFG_ECHOLOG] = 1;
  r[CFG_ACCUMULATE] = 1;
  r[CFG_TIMESTAMP] = 1;
  store_text(r, CFG_RESULT, "run-????");
  store_text(r, CFG_LOG_NAME, "QUILBRANE.log");
  return r;
}

// A 265-character name field of the record (CFG_RESULT or CFG_LOG_NAME) as characters.
inline std::span<char, CFG_NAME_WIDTH> name_field(ConfigRecord& r, Field f) {
  assert(f.width == CFG_NAME_WIDTH && f.end() <= r.size());
  return std::span<char, CFG_NAME_WIDTH>(reinterpret_cast<char*>(r.data() + f.offset),
                                         CFG_NAME_WIDTH);
}

}  // namespace qb::config
