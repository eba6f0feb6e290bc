// The program registry: identification of the calling program, registration (New,
// Reload, Old program), FIND-PROGRAM, the record work copy, allocation and release, the
// scratch area handed out while the collector is disabled.
#pragma once

#include <cstdint>

#include "collector/state.h"

namespace qb::collector {

// Register the program whose control block has PCB-BUFFER-ADDRESS 0 (New or Reload).
void register_program(uint8_t* block);
// A further entry of a registered program (PCB-BUFFER-ADDRESS not 0).
void register_old_program(uint8_t* block);
// Collector disabled: hand the block the scratch area.
void hand_out_scratch_area(uint8_t* block);

// Program query: the calling program's file name (100 bytes, space-padded) and handle.
struct ProgramIdentity {
  char file_name[100];
  uint32_t handle;
};
ProgramIdentity query_calling_program();

// FIND-PROGRAM: current_record_address := first record matching program_key, or 0.
// The work copy holds the last record loaded.
uint32_t find_program();
// Load: work copy := the 315 bytes at current_record_address. Store: the reverse.
void load_record();
void store_record();
// Pointer to the record area / coverage buffer of a record address.
uint8_t* record_area(uint32_t record_address);
inline uint8_t* coverage_buffer(uint32_t record_address) {
  return record_area(record_address) + PROGRAM_RECORD_SIZE;
}

// The record was named by the compilation its block carries (an object linked into a
// module of another name) rather than by its module.
bool named_by_compilation(uint32_t record_address);

// A stored-procedure run starts: no module's cancellation is counted yet.
void forget_counted_cancellations();

// Allocate: fatal error 11/00003 on failure (never returns then).
void* allocate(uint32_t size);
// Release: fatal error 11/00004 on failure.
void release(void* area);

}  // namespace qb::collector
