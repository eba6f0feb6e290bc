// Native counters behind the coverage buffer, and their conversion into 3-byte cells.
#include "collector/native_counts.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "collector/program_record.h"
#include "collector/registry.h"
#include "collector/run_generation.h"

namespace qb::collector {
namespace {

// Records of this run's registry with native counters behind their buffer: record
// address -> number of counters. Never destroyed: the end of run may come from an exit
// handler that runs after static objects are gone.
std::unordered_map<uint32_t, uint32_t>& noted() {
  static auto* records = new std::unordered_map<uint32_t, uint32_t>;
  return *records;
}

uint64_t load_counter(const uint8_t* at) {
  uintptr_t value;
  static_assert(sizeof value == NATIVE_COUNTER_SIZE);
  std::memcpy(&value, at, sizeof value);  // written by the program in native order
  return value;
}

// Adds the item_count counters of one record into its cells (saturated) and clears them.
void add_native_counts(uint32_t record_address, uint32_t item_count) {
  uint8_t* record = record_area(record_address);
  uint32_t buffer_size = load_be32(ConstBytes(record, PROGRAM_RECORD_SIZE), PR_BUFFER_SIZE);
  uint32_t cells = std::min(item_count, buffer_size / CELL_SIZE);
  uint8_t* counters = record + native_counters_offset(buffer_size);
  Bytes buffer(record + PROGRAM_RECORD_SIZE, buffer_size);
  for (uint32_t i = 0; i < cells; ++i) {
    uint64_t counted = load_counter(counters + size_t{NATIVE_COUNTER_SIZE} * i);
    if (counted == 0) continue;
    uint64_t sum = load_be24(buffer, size_t{CELL_SIZE} * i) + counted;
    store_be24(buffer, size_t{CELL_SIZE} * i,
               static_cast<uint32_t>(sum > COUNT_LIMIT ? COUNT_LIMIT : sum));
  }
  std::memset(counters, 0, size_t{NATIVE_COUNTER_SIZE} * item_count);
}

}  // namespace

uint32_t native_counters_offset(uint32_t buffer_size) {
  uint32_t end = static_cast<uint32_t>(PROGRAM_RECORD_SIZE) + buffer_size;
  return (end + NATIVE_COUNTER_SIZE - 1) / NATIVE_COUNTER_SIZE * NATIVE_COUNTER_SIZE;
}

std::optional<uint32_t> area_size_with_counters(uint32_t buffer_size, uint32_t item_count) {
  uint64_t size = uint64_t{PROGRAM_RECORD_SIZE} + buffer_size + NATIVE_COUNTER_SIZE +
                  uint64_t{NATIVE_COUNTER_SIZE} * item_count;
  if (size > UINT32_MAX) return std::nullopt;
  return native_counters_offset(buffer_size) + NATIVE_COUNTER_SIZE * item_count;
}

void note_native_counters(uint32_t record_address, uint32_t item_count) {
  noted()[record_address] = item_count;
}

bool has_native_counters(uint32_t record_address) { return noted().count(record_address) != 0; }

void close_program_counts() {
  advance_run_generation();
  for (auto [record_address, item_count] : noted()) add_native_counts(record_address, item_count);
  noted().clear();
}

void forget_native_counters() { noted().clear(); }

}  // namespace qb::collector
