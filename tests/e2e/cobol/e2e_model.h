// What a known run must leave behind, worked out independently of the library: the
// programs of a run of the test driver, the results file they accumulate into (byte for
// byte), the summary lines and the trace stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::e2e {

// One program as a run leaves it: identity, mode, calls and coverage data.
struct ProgramRun {
  std::string file_name;  // absolute path of the module
  uint8_t mode = 0;
  uint32_t items = 0;
  std::string stamp;  // 14 characters
  uint32_t calls = 0;
  std::vector<uint8_t> data;

  std::string name() const;  // base name and extension
  uint32_t executed() const;
  void count(uint32_t block);  // counts one execution of a block (3-byte cells)
  void mark(uint32_t block);   // sets a block's bit (bit map, first block high-order)
};

// The programs of one run of e2drive, in order of registration, and the trace values.
struct DriverRun {
  std::vector<ProgramRun> programs;
  std::vector<uint16_t> trace_values;
  ProgramRun* find(std::string_view name);
};
// Simulates e2drive with the operations, its modules in bin_dir.
DriverRun simulate_driver(const std::string& bin_dir, const std::string& operations);

// One program line of the summary.
struct SummaryRow {
  std::string name;
  uint32_t items = 0;
  bool ran = false;  // this run's columns are filled
  uint32_t run_calls = 0, run_executed = 0;
  uint32_t cumulative_calls = 0, cumulative_executed = 0;
  bool date_mismatch = false;  // followed by the date-mismatch line
};

// A results file as a series of ends of run leaves it.
class ResultsModel {
 public:
  explicit ResultsModel(bool accumulate) : accumulate_(accumulate) {}
  // One end of run with the run's programs in registration order; returns the summary's
  // program lines in the order they are written. With TIMESTAMP off, programs match
  // their entries by name alone and are recorded with a blank time stamp.
  std::vector<SummaryRow> end_run(const std::vector<ProgramRun>& run, bool timestamp = true);
  // Starts from a file that already holds these entries and runs.
  void seed(std::vector<ProgramRun> entries, uint16_t runs) {
    entries_ = std::move(entries);
    runs_ = runs;
  }
  uint16_t run_count() const { return runs_; }
  const std::vector<ProgramRun>& entries() const { return entries_; }
  // The file: header with the given date and time, then the entries (links 0).
  std::vector<uint8_t> bytes(std::string_view date, std::string_view time) const;

 private:
  bool accumulate_;
  uint16_t runs_ = 0;
  std::vector<ProgramRun> entries_;
};

// The summary lines (trailing spaces removed) for the results name, run count, the
// header's date (YYMMDD) and time (HHMMSShh) and the program lines.
std::vector<std::string> summary_lines(std::string_view result_name, uint16_t run_count,
                                       std::string_view date, std::string_view time,
                                       const std::vector<SummaryRow>& rows);

// Compares a results file with the expected one. The link field of each entry (the
// writer's memory address) and the header's date and time are taken from the actual
// file. Returns "" when equal, otherwise where and how they differ.
std::string compare_results(const std::vector<uint8_t>& actual, std::vector<uint8_t> expected);

// The header's date and time as written: "" when they are well-formed digits, else why not.
std::string check_header_clock(const std::vector<uint8_t>& file);

// The trace stream of one program's values: its header record, then the values in
// native byte order.
std::vector<uint8_t> trace_stream(const std::string& file_name,
                                  const std::vector<uint16_t>& values);

// The lines of a console output from the summary's first "=" line to its "All programs"
// line; empty when there is none. Several summaries: the one numbered index.
std::vector<std::string> summary_block(const std::vector<std::string>& lines, size_t index = 0);

}  // namespace qb::e2e
