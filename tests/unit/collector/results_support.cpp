// Support for the results-file and end-of-run tests (see results_support.h).
#include "results_support.h"

#include <gtest/gtest.h>

#include "collector/results_header.h"

namespace qb::collector::testing {

// Builds results files in memory and reads them back, and composes the summary text that tests
// expect. On the way out, entry_bytes lays out a record with its coverage data, and results_bytes
// joins such entries behind a header. On the way back, walk_entries starts behind the header and
// steps by stored lengths until the header's end offset. The text helpers place pieces by column
// number, counted from 1, and heading_lines builds on them.
ByteVector entry_bytes(const EntryFields& fields) {
  uint32_t buffer = *coverage_buffer_size(fields.mode, fields.item_count);
  // Zero filling covers fields that are not stored below and data that is left empty. The vector
  // must keep its size from here on, because r views its storage.
  ByteVector e(PROGRAM_RECORD_SIZE + buffer, 0);
  Bytes r(e);
  size_t slash = fields.file_name.rfind('/');
  // Positions in the record count from 1. For "/app/bin/PROGA.so" the last slash has index 8, so
  // the name starts at 10 and its length is 17 - 10 + 1 = 8.
  uint16_t name_start = static_cast<uint16_t>(slash == std::string::npos ? 1 : slash + 2);
  uint16_t total = static_cast<uint16_t>(fields.file_name.size());
  store_native32(r, PR_NEXT, fields.next);
  store_be32(r, PR_ALLOC_SIZE, PROGRAM_RECORD_SIZE + buffer);
  store_be32(r, PR_BUFFER_SIZE, buffer);
  store_be32(r, PR_ITEM_COUNT, fields.item_count);
  store_be32(r, PR_ITEMS_EXECUTED, fields.items_executed);
  // Little-endian, unlike the big-endian counts around it; StoredEntry::call_count reads it back
  // the same way.
  store_le32(r, PR_CALL_COUNT, fields.call_count);
  r[PR_MODE] = fields.mode;
  store_be16(r, PR_NAME_START, name_start);
  store_be16(r, PR_NAME_LENGTH, static_cast<uint16_t>(total - name_start + 1));
  store_be16(r, PR_FILE_NAME_LENGTH, total);
  store_text(r, PR_TIMESTAMP, fields.timestamp);
  store_text(r, PR_FILE_NAME, fields.file_name);
  if (!fields.data.empty()) {
    EXPECT_EQ(fields.data.size(), buffer) << "data of the wrong size for " << fields.file_name;
    // A size mismatch only records a failure and execution goes on, so the copy is bounded by the
    // smaller size.
    std::copy_n(fields.data.begin(), std::min<size_t>(buffer, fields.data.size()),
                e.begin() + PROGRAM_RECORD_SIZE);
  }
  return e;
}

ByteVector results_bytes(uint16_t runs, const std::vector<ByteVector>& entries,
                         std::string_view date, std::string_view time) {
  ByteVector file(RESULTS_HEADER_SIZE, 0);
  for (const ByteVector& e : entries) file.insert(file.end(), e.begin(), e.end());
  // Taken after the entries are appended, since growing the vector may move its storage.
  Bytes h(file.data(), RESULTS_HEADER_SIZE);
  store_text(h, RH_RUN_DATE, date);
  store_text(h, RH_RUN_TIME, time);
  store_be32(h, RH_END_OFFSET, static_cast<uint32_t>(file.size()));
  store_be16(h, RH_RUN_COUNT, runs);
  store_be16(h, RH_VERSION, 2);
  return file;
}

std::string as_string(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string StoredEntry::program() const {
  uint16_t start = load_be16(record(), PR_NAME_START);
  uint16_t length = load_be16(record(), PR_NAME_LENGTH);
  // Turns the start, counted from 1, into an index; a stored start of 0 would make substr throw.
  return std::string(load_text(record(), PR_FILE_NAME).substr(start - 1, length));
}

uint32_t end_offset(const ByteVector& file) {
  // A file too short for a header yields 0, which walk_entries takes as having no entries.
  return file.size() < RESULTS_HEADER_SIZE ? 0 : load_be32(ConstBytes(file), RH_END_OFFSET);
}

uint16_t run_count(const ByteVector& file) {
  return file.size() < RESULTS_HEADER_SIZE ? 0 : load_be16(ConstBytes(file), RH_RUN_COUNT);
}

std::vector<StoredEntry> walk_entries(const ByteVector& file) {
  std::vector<StoredEntry> entries;
  uint32_t end = end_offset(file);
  // Checked first, so that later reads below end also stay inside the file.
  if (end > file.size()) {
    ADD_FAILURE() << "end offset " << end << " beyond the file's " << file.size() << " bytes";
    return entries;
  }
  uint32_t offset = RESULTS_HEADER_SIZE;
  while (offset < end) {
    if (offset + PROGRAM_RECORD_SIZE > end) {
      ADD_FAILURE() << "record at " << offset << " runs past the end offset " << end;
      break;
    }
    uint32_t length = load_be32(ConstBytes(file), offset + PR_ALLOC_SIZE);
    // A length below the record size could stall the walk, as 0 would never advance it. The sum is
    // 64-bit so that a huge length cannot wrap around and seem to fit.
    if (length < PROGRAM_RECORD_SIZE || uint64_t{offset} + length > end) {
      ADD_FAILURE() << "entry at " << offset << " of length " << length << " does not fit";
      break;
    }
    entries.push_back({offset, ByteVector(file.begin() + offset, file.begin() + offset + length)});
    offset += length;
  }
  return entries;
}

std::string columns(const std::vector<std::pair<size_t, std::string>>& pieces) {
  std::string line(80, ' ');
  for (const auto& [column, text] : pieces) line.replace(column - 1, text.size(), text);
  // For a blank line the search returns npos, and npos + 1 is 0, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::vector<std::string> heading_lines(std::string_view result_name, int run, bool cumulative) {
  std::string run_number = std::to_string(run);
  // Pads to four characters, so run 2 gives "Run:   2". The subtraction is unsigned, so run must
  // have at most four digits.
  run_number.insert(0, 4 - run_number.size(), ' ');
  std::vector<std::string> lines = {
      std::string(80, '='),
      columns({{1, std::string(result_name)}, {52, "Run:" + run_number}, {64, "22 Dec 26 15:30"}}),
      std::string(80, '-')};
  if (cumulative) {
    lines.push_back(columns({{23, "Basic Blocks"}, {48, "Cumulative Result"}}));
    lines.push_back(
        columns({{1, "Program"}, {14, "Calls Total  done  left"}, {49, "calls  done  left"}}));
    lines.push_back(
        columns({{1, "-------"}, {14, "----- -----  ----  ----"}, {49, "-----  ----  ----"}}));
  } else {
    lines.push_back(columns({{23, "Basic Blocks"}}));
    lines.push_back(columns({{1, "Program"}, {14, "Calls Total  done  left"}}));
    lines.push_back(columns({{1, "-------"}, {14, "----- -----  ----  ----"}}));
  }
  return lines;
}

}  // namespace qb::collector::testing
