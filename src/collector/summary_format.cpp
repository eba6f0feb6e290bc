// The summary lines composed column by column from explicit inputs.
#include "collector/summary_format.h"

#include <algorithm>
#include <cstdio>

#include "collector/results_format.h"

namespace qb::collector {

namespace {

// Three letters per month, so month m starts at index 3 * (m - 1).
constexpr std::string_view MONTH_NAMES = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr size_t SHORT_NAME_WIDTH = 12;
constexpr size_t LONG_NAME_WIDTH = 73;
constexpr size_t COUNT_WIDTH = 5;
constexpr size_t PERCENT_WIDTH = 5;
constexpr size_t RUN_NUMBER_WIDTH = 4;
constexpr size_t RESULT_NAME_SHOWN = 50;

// Puts text into line starting at the 1-based column, cut at the line's end.
void put_text(std::span<char> line, size_t column, std::string_view text) {
  // Columns count from 1. A column of 0 would wrap to a huge start and place nothing.
  size_t start = column - 1;
  if (start >= line.size()) return;
  size_t n = std::min(text.size(), line.size() - start);
  std::copy_n(text.begin(), n, line.begin() + static_cast<std::ptrdiff_t>(start));
}
// Puts a count right-aligned, ending in last_column.
void put_count(std::span<char> line, size_t last_column, int64_t value,
               size_t width = COUNT_WIDTH) {
  // edit_count fills the whole width, so digits left from an earlier value are overwritten. With
  // last_column 24 and width 5 the count takes columns 20-24.
  put_text(line, last_column - width + 1, edit_count(value, width));
}
// Puts a percentage in the 5 columns before percent_column and "%" in it.
void put_percent(std::span<char> line, size_t percent_column, uint64_t hundredths) {
  // For percent_column 44 the figure takes columns 39-43 and the sign column 44.
  put_text(line, percent_column - PERCENT_WIDTH, edit_percent(hundredths));
  put_text(line, percent_column, "%");
}

std::string blank_line() { return std::string(SUMMARY_LINE_WIDTH, ' '); }

// count characters of text from position, fewer when text is shorter.
std::string_view part(std::string_view text, size_t position, size_t count) {
  // substr throws when the position lies past the end, so a short date or time is caught here and
  // leaves its columns blank.
  if (position >= text.size()) return {};
  return text.substr(position, count);
}

std::string_view month_name(std::string_view date) {
  std::string_view digits = part(date, 2, 2);
  bool numeric = digits.size() == 2 && std::all_of(digits.begin(), digits.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  int month = numeric ? (digits[0] - '0') * 10 + (digits[1] - '0') : 0;
  return month >= 1 && month <= 12 ? MONTH_NAMES.substr(3 * (month - 1), 3) : "???";
}

// The date is turned round to day, month name, year: "240315" and "14053000" show as "15 Mar 24
// 14:05". Seconds and hundredths are left out. The run number has four columns, so 65535 shows as
// " 65K".
std::string run_line(const SummaryHeading& h) {
  std::string line = blank_line();
  put_text(line, 1, part(h.result_name, 0, RESULT_NAME_SHOWN));
  put_text(line, 52, "Run:");
  put_count(line, 59, h.run_count, RUN_NUMBER_WIDTH);
  put_text(line, 64, part(h.run_date, 4, 2));
  put_text(line, 67, month_name(h.run_date));
  put_text(line, 71, part(h.run_date, 0, 2));
  put_text(line, 74, part(h.run_time, 0, 2));
  put_text(line, 76, ":");
  put_text(line, 77, part(h.run_time, 2, 2));
  return line;
}

}  // namespace

// Tries the plain number first, then divides by 1000 for each further suffix until the text fits.
// In width 5, 99999 stays as it is, 100000 becomes " 100K" and -12345 becomes " -12K". At that
// width every int64_t finds a form; the asterisks are for narrower columns.
std::string edit_count(int64_t value, size_t width) {
  static constexpr const char* suffixes[] = {"", "K", "M", "G", "T", "P", "E"};
  int64_t shown = value;
  for (const char* suffix : suffixes) {
    std::string text = std::to_string(shown) + suffix;
    if (text.size() <= width) return std::string(width - text.size(), ' ') + text;
    shown /= 1000;
  }
  return std::string(width, '*');
}

std::string edit_percent(uint64_t hundredths) {
  // 99999 is the last value that fits the five columns, as "999.9"; the bound also keeps the text
  // within its buffer.
  if (hundredths > 99999) return "*****";
  char text[8];
  // Cutting instead of rounding keeps "100.0" for full coverage: 1999 of 2000 items is 9995
  // hundredths and shows as " 99.9".
  std::snprintf(text, sizeof text, "%3u.%u", static_cast<unsigned>(hundredths / 100),
                static_cast<unsigned>(hundredths % 100 / 10));
  return text;
}

Coverage coverage_of(uint64_t item_count, uint64_t items_executed) {
  // Both counts become signed before the subtraction, so 3 executed of 2 items leaves -1 and gives
  // 15000 hundredths. Multiplying before dividing keeps the fraction: 2 of 3 gives 6666.
  return {static_cast<int64_t>(item_count) - static_cast<int64_t>(items_executed),
          items_executed * 10000 / (item_count == 0 ? 1 : item_count)};
}

std::array<std::string, SUMMARY_HEADING_LINES> compose_heading_lines(const SummaryHeading& h) {
  std::string blocks = blank_line();
  put_text(blocks, 23, "Basic Blocks");
  if (h.cumulative) put_text(blocks, 48, "Cumulative Result");

  std::string heads = blank_line();
  // Each count head ends in the column where its figures end: Calls in 18, Total in 24, done in
  // 30, left in 36, and the cumulative ones in 53, 59 and 65. Moving a head means moving the
  // matching put_count column too.
  put_text(heads, 1, "Program");
  put_text(heads, 14, "Calls");
  put_text(heads, 20, "Total");
  put_text(heads, 27, "done");
  put_text(heads, 33, "left");
  if (h.cumulative) {
    put_text(heads, 49, "calls");
    put_text(heads, 56, "done");
    put_text(heads, 62, "left");
  }
  // The dashes stand exactly under the heads.
  std::string underline = heads;
  for (char& c : underline) {
    if (c != ' ') c = '-';
  }
  return {std::string(SUMMARY_LINE_WIDTH, '='),
          run_line(h),
          std::string(SUMMARY_LINE_WIDTH, '-'),
          blocks,
          heads,
          underline};
}

std::optional<std::string> program_name_line(ConstBytes record) {
  EntryRecord r = decode_entry_record(record);
  // put_name_columns makes the same test with the opposite outcome, so a name appears either here
  // or in columns 1-12, never in both.
  if (r.name_length <= SHORT_NAME_WIDTH) return std::nullopt;
  std::string line = blank_line();
  put_text(line, 1, r.program_name().substr(0, LONG_NAME_WIDTH));
  return line;
}

void put_name_columns(std::span<char> line, ConstBytes record) {
  EntryRecord r = decode_entry_record(record);
  if (r.name_length <= SHORT_NAME_WIDTH) put_text(line, 1, r.program_name());
  put_count(line, 24, r.item_count);
}

void put_run_columns(std::span<char> line, uint32_t item_count, const RunFigures& run) {
  // The share is worked out from the run's own executed count, since a record's stored count may
  // cover several runs.
  Coverage c = coverage_of(item_count, run.items_executed);
  put_count(line, 18, run.call_count);
  put_count(line, 30, run.items_executed);
  put_count(line, 36, c.items_left);
  put_percent(line, 44, c.percent_covered);
}

void put_cumulative_columns(std::span<char> line, ConstBytes record) {
  EntryRecord r = decode_entry_record(record);
  Coverage c = coverage_of(r.item_count, r.items_executed);
  put_count(line, 53, r.call_count);
  // Repeats the total that put_name_columns places in the same columns; for the same record the
  // digits do not change.
  put_count(line, 24, r.item_count);
  put_count(line, 59, r.items_executed);
  put_count(line, 65, c.items_left);
  put_percent(line, 73, c.percent_covered);
}

// There are no totals for calls or items left, so those columns keep what the line already held. A
// caller that wants them blank must pass a blank line.
void put_all_programs_columns(std::span<char> line, const SummaryTotals& totals, bool cumulative) {
  put_text(line, 1, "All programs");
  put_count(line, 24, static_cast<int64_t>(totals.items));
  if (cumulative) {
    put_count(line, 59, static_cast<int64_t>(totals.executed));
    put_percent(line, 73, coverage_of(totals.items, totals.executed).percent_covered);
  }
}

ProgramLines compose_program_lines(ConstBytes record, const std::optional<RunFigures>& this_run,
                                   bool cumulative) {
  ProgramLines lines{program_name_line(record), blank_line()};
  put_name_columns(lines.figures, record);
  // The run's figures come separately because the record has room for only one executed count,
  // which the cumulative columns show.
  if (this_run) put_run_columns(lines.figures, load_be32(record, PR_ITEM_COUNT), *this_run);
  if (cumulative) put_cumulative_columns(lines.figures, record);
  return lines;
}

std::string compose_all_programs_line(const SummaryTotals& totals, bool cumulative) {
  // Starts from blanks and uses the same placer as all_programs_line, so both put the totals in
  // the same columns.
  std::string line = blank_line();
  put_all_programs_columns(line, totals, cumulative);
  return line;
}

}  // namespace qb::collector
