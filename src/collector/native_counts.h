// Native counters: qbcobc's counts-mode programs add 1 to an 8-byte native counter per
// block, which the recorder keeps behind the record's coverage buffer; at the end of the
// run each is added into its block's 3-byte big-endian cell, held at 16777215, so that
// the results file and everything that reads it see the cells they always did.
#pragma once

#include <cstdint>
#include <optional>

namespace qb::collector {

// Offset of the counters from the start of a record's area.
uint32_t native_counters_offset(uint32_t buffer_size);
// Size of a record's area with counters for item_count items; empty when it does not fit
// 4-byte arithmetic.
std::optional<uint32_t> area_size_with_counters(uint32_t buffer_size, uint32_t item_count);

// The record at record_address has counters for item_count items (this run's registry).
void note_native_counters(uint32_t record_address, uint32_t item_count);
bool has_native_counters(uint32_t record_address);

// At the end of a run, before anything reads this run's coverage buffers or call counts:
// ends the run generation, so that no program counts on into this run's records, and
// adds every record's counters into its cells. Afterwards no record has counters noted.
void close_program_counts();

// Forgets every record's counters without adding them (tests: back to the state at load).
void forget_native_counters();

}  // namespace qb::collector
