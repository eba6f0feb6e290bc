// Support for the results-file and end-of-run tests: stored entries and whole results
// files built byte by byte from the layout, a walk over a file's entries, and the
// expected summary lines composed column by column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collector/program_record.h"
#include "collector_support.h"

namespace qb::collector::testing {

using ByteVector = std::vector<uint8_t>;

// One entry as a file holds it. The name fields are derived from file_name (the program
// name starts after its last "/"); data empty means zeros of the mode's buffer size.
struct EntryFields {
  std::string file_name = "/app/bin/PROGA.so";
  uint8_t mode = MODE_COUNTS;
  uint32_t item_count = 3;
  uint32_t items_executed = 0;
  uint32_t call_count = 1;
  std::string timestamp = std::string(DEFAULT_TIMESTAMP);
  ByteVector data;
  uint32_t next = 0;  // the writer's link, meaningless in a file
};
ByteVector entry_bytes(const EntryFields& fields);

// Header (date, time, end offset just past the entries, run count, version 2) + entries.
ByteVector results_bytes(uint16_t run_count, const std::vector<ByteVector>& entries,
                         std::string_view date = "251101", std::string_view time = "08000000");
std::string as_string(const ByteVector& bytes);

// The entries of a results file, following PR-ALLOC-SIZE from offset 22 to RH-END-OFFSET.
// Adds a test failure when the chain does not end exactly at RH-END-OFFSET.
struct StoredEntry {
  uint32_t offset;
  ByteVector bytes;  // record and data
  ConstBytes record() const { return ConstBytes(bytes).first(PROGRAM_RECORD_SIZE); }
  ByteVector data() const { return ByteVector(bytes.begin() + PROGRAM_RECORD_SIZE, bytes.end()); }
  std::string program() const;  // PR-NAME-LENGTH characters from PR-NAME-START
  uint32_t call_count() const { return load_le32(record(), PR_CALL_COUNT); }
  uint32_t items_executed() const { return load_be32(record(), PR_ITEMS_EXECUTED); }
};
std::vector<StoredEntry> walk_entries(const ByteVector& file);
uint32_t end_offset(const ByteVector& file);
uint16_t run_count(const ByteVector& file);

// A summary line from (first column, text) pieces, without trailing spaces, as the
// console shows it.
std::string columns(const std::vector<std::pair<size_t, std::string>>& pieces);
// The six heading lines for the results name, run number and the fixture's clock
// (22 Dec 26 15:30); cumulative heads when cumulative is true.
std::vector<std::string> heading_lines(std::string_view result_name, int run, bool cumulative);

}  // namespace qb::collector::testing
