// The collector's process-wide state: lives as long as the library stays loaded. All
// entries run on the caller's thread; nothing here is locked.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "collector/program_record.h"
#include "config/config_record.h"
#include "runtime/services.h"

namespace qb::collector {

using RecordBytes = std::array<uint8_t, PROGRAM_RECORD_SIZE>;
inline constexpr size_t TRACE_BUFFER_SIZE = 256;
inline constexpr uint16_t TRACE_BUFFER_VALUES = 128;

struct CollectorState {
  // Start of run and the way the end of the run is signalled.
  uint8_t first_call_flag = 1;
  uint8_t system_family_flag = 0;  // flags byte for file-name splitting
  uint16_t stop_hook_mode = 0;
  uint32_t cancel_proc_count = 0;
  rt::Status return_code = 0;  // the return-code register; every entry returns it

  config::ConfigRecord config = config::initial_config_record();

  // Registry. Record addresses are 4-byte native addresses of alloc_mem areas.
  uint32_t registry_head = 0;
  uint32_t current_record_address = 0;
  RecordBytes work_copy{};    // the record being worked on
  RecordBytes program_key{};  // identity of the program being looked up
  void* scratch_area = nullptr;
  uint32_t scratch_area_size = 0;

  // Low-order byte goes to CFG-INFO-LEVEL before each configuration call; 2 once a
  // system-information query with the 28-byte block has succeeded.
  uint16_t info_level = 0;
  // The four values of the last cancel-procedure call; kept, never used.
  std::array<uint32_t, 4> cancel_parameters{};

  // Trace output: up to 128 pending 2-byte values (or the header being written).
  std::array<uint8_t, TRACE_BUFFER_SIZE> trace_buffer{};
  uint16_t trace_entry_count = 0;
  rt::FileHandle trace_handle = 0;
  uint64_t trace_offset = 0;
  // Record named by the last header written (0 = none yet), so that every value
  // belongs to the nearest header before it.
  uint32_t trace_header_address = 0;
};

// An end of run may come from an exit handler after static objects are destroyed: the
// state must not need a destructor.
static_assert(std::is_trivially_destructible_v<CollectorState>);

// The one process-wide state.
CollectorState& state();
// Back to the state at load (tests only; closes nothing): the state above, the log
// line and log-file flags, the trace state, the native counters noted.
void reset_state();

// Configuration flags read through the record.
inline bool cfg(size_t flag_offset) { return state().config[flag_offset] == 1; }

}  // namespace qb::collector
