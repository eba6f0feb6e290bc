// The run summary as text: every kind of summary line composed as an 80-character string
// from explicit inputs (a results name and header figures, a program record's bytes, the
// totals), with the column placers the collector uses to build its log line in steps.
// Free of the collector's process state, so that tools printing the summary of a stored
// results file show exactly the columns of the run that wrote it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/bytes.h"

namespace qb::collector {

inline constexpr size_t SUMMARY_LINE_WIDTH = 80;
inline constexpr size_t SUMMARY_HEADING_LINES = 6;

// ---- Edit forms ------------------------------------------------------------------------

// A count right-aligned in width columns; a value that does not fit is shown in
// thousands, millions or billions, cut towards zero, with the suffix K, M or G ("123K" for
// 123456); negative values carry a leading "-".
std::string edit_count(int64_t value, size_t width);
// A percentage from hundredths in 5 columns with one decimal, cut towards zero
// ("100.0", " 66.6", "  0.0"); from 1000 percent up "*****".
std::string edit_percent(uint64_t hundredths);

// ---- Figures ---------------------------------------------------------------------------

// COMPUTE-COVERAGE: items not executed (negative when more items ran than exist) and
// the executed share in hundredths of a percent, truncated; an item count of 0 divides
// by 1.
struct Coverage {
  int64_t items_left;
  uint64_t percent_covered;
};
Coverage coverage_of(uint64_t item_count, uint64_t items_executed);

// Cumulative columns show when the results file records more than one run.
inline bool cumulative_columns_shown(uint16_t run_count) { return run_count > 1; }

// This run's figures of a program: its entries this run and the items its coverage buffer
// shows as executed (COUNT-EXECUTED).
struct RunFigures {
  uint32_t call_count;
  uint32_t items_executed;
};

// TOTAL-ITEMS and TOTAL-EXECUTED of the closing line.
struct SummaryTotals {
  uint64_t items = 0;
  uint64_t executed = 0;
};

// ---- Whole lines -----------------------------------------------------------------------

struct SummaryHeading {
  std::string_view result_name;  // the RESULT setting; its first 50 characters show
  uint16_t run_count;            // RH-RUN-COUNT after this run was counted
  std::string_view run_date;     // RH-RUN-DATE, YYMMDD
  std::string_view run_time;     // RH-RUN-TIME, HHMMSShh
  bool cumulative;               // whether the cumulative heads show
};
// The six heading lines: "=" rule, run line, "-" rule, "Basic Blocks" (and "Cumulative
// Result"), the column heads, and the dashes under them. A month outside 1-12 shows as
// "???"; digits missing from a short date or time show as spaces.
std::array<std::string, SUMMARY_HEADING_LINES> compose_heading_lines(const SummaryHeading& h);

// A program's lines. name_line is set when the program name is longer than 12 characters:
// the name alone, cut to 73; figures then leaves columns 1-12 blank.
struct ProgramLines {
  std::optional<std::string> name_line;
  std::string figures;
};
// From a program record (REQUIRES: record.size() >= 315): name and item count; this run's
// calls, executed, left and percentage when this_run is given; the record's calls,
// executed, left and percentage in the cumulative columns when cumulative.
ProgramLines compose_program_lines(ConstBytes record, const std::optional<RunFigures>& this_run,
                                   bool cumulative);

// The closing "All programs" line: the total items, and with cumulative columns the total
// executed and their share.
std::string compose_all_programs_line(const SummaryTotals& totals, bool cumulative);

// ---- Column placers --------------------------------------------------------------------
// Each puts its fields into line (any width; what lies past its end is cut) and leaves the
// other columns as they are, so that a line can be built in the steps the end of a run
// takes. REQUIRES for the record arguments: record.size() >= 315.

// The name line of a program whose name is longer than 12 characters, else empty.
std::optional<std::string> program_name_line(ConstBytes record);
// The name in columns 1-12 (only when it is 12 characters or fewer) and the item count.
void put_name_columns(std::span<char> line, ConstBytes record);
// This run's calls, executed, left and percentage with its "%".
void put_run_columns(std::span<char> line, uint32_t item_count, const RunFigures& run);
// The record's calls, item count, executed, left and percentage with its "%" in the
// cumulative columns.
void put_cumulative_columns(std::span<char> line, ConstBytes record);
// "All programs" and the total items; with cumulative columns the total executed and
// their share.
void put_all_programs_columns(std::span<char> line, const SummaryTotals& totals, bool cumulative);

}  // namespace qb::collector
