// The run summary lines, composed column by column in LOG-LINE.
#include "collector/summary.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "collector/log.h"
#include "collector/registry.h"
#include "collector/results_file.h"
#include "collector/results_format.h"
#include "collector/state.h"

namespace qb::collector {

namespace {

constexpr std::string_view MONTH_NAMES = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr size_t SHORT_NAME_WIDTH = 12;
constexpr size_t LONG_NAME_WIDTH = 73;
constexpr size_t COUNT_WIDTH = 5;
constexpr size_t RUN_NUMBER_WIDTH = 4;
constexpr size_t RESULT_NAME_SHOWN = 50;

// Puts text into LOG-LINE starting at the 1-based column.
void put_text(size_t column, std::string_view text) {
  auto& line = log_line();
  size_t start = column - 1;
  size_t n = std::min(text.size(), line.size() - start);
  std::copy_n(text.begin(), n, line.begin() + static_cast<std::ptrdiff_t>(start));
}
// Puts a count right-aligned, ending in last_column.
void put_count(size_t last_column, int64_t value, size_t width = COUNT_WIDTH) {
  put_text(last_column - width + 1, edit_count(value, width));
}
// Puts a percentage in the 5 columns before percent_column and "%" in it.
void put_percent(size_t percent_column, uint64_t hundredths) {
  put_text(percent_column - 5, edit_percent(hundredths));
  put_text(percent_column, "%");
}

bool cumulative_columns_shown() { return header_run_count(results_file().header) > 1; }

uint64_t percent_of(uint64_t executed, uint64_t items) {
  return executed * 10000 / (items == 0 ? 1 : items);
}

void put_run_line() {
  const ResultsHeaderBytes& header = results_file().header;
  std::string_view date = load_text(header, RH_RUN_DATE);
  std::string_view time = load_text(header, RH_RUN_TIME);
  put_text(1, load_text(state().config, config::CFG_RESULT).substr(0, RESULT_NAME_SHOWN));
  put_text(52, "Run:");
  put_count(59, header_run_count(header), RUN_NUMBER_WIDTH);
  put_text(64, date.substr(4, 2));
  int month = (date[2] - '0') * 10 + (date[3] - '0');
  put_text(67, month >= 1 && month <= 12 ? MONTH_NAMES.substr(3 * (month - 1), 3) : "???");
  put_text(71, date.substr(0, 2));
  put_text(74, time.substr(0, 2));
  put_text(76, ":");
  put_text(77, time.substr(2, 2));
}

}  // namespace

SummaryState& summary() {
  static SummaryState s;
  return s;
}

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
  if (hundredths > 99999) return "*****";
  char text[8];
  std::snprintf(text, sizeof text, "%3u.%u", static_cast<unsigned>(hundredths / 100),
                static_cast<unsigned>(hundredths % 100 / 10));
  return text;
}

void summary_heading() {
  CollectorState& st = state();
  if (cfg(config::CFG_LOG_FILE)) {
    open_log_file();
    if (!log_open_flag()) st.config[config::CFG_LOG_FILE] = 0;
  }
  bool cumulative = cumulative_columns_shown();
  set_log_line(std::string(LOG_LINE_WIDTH, '='));
  write_log_line();
  put_run_line();
  write_log_line();
  set_log_line(std::string(LOG_LINE_WIDTH, '-'));
  write_log_line();
  put_text(23, "Basic Blocks");
  if (cumulative) put_text(48, "Cumulative Result");
  write_log_line();
  put_text(1, "Program");
  put_text(14, "Calls");
  put_text(20, "Total");
  put_text(27, "done");
  put_text(33, "left");
  if (cumulative) {
    put_text(49, "calls");
    put_text(56, "done");
    put_text(62, "left");
  }
  emit_log_line();
  for (char& c : log_line()) {
    if (c != ' ') c = '-';
  }
  write_log_line();
}

void put_program_name() {
  EntryRecord r = decode_entry_record(state().work_copy);
  std::string_view name = r.program_name();
  if (r.name_length > SHORT_NAME_WIDTH) {
    set_log_line(name.substr(0, LONG_NAME_WIDTH));
    write_log_line();
  } else {
    put_text(1, name);
  }
  put_count(24, r.item_count);
}

void compute_coverage() {
  EntryRecord r = decode_entry_record(state().work_copy);
  SummaryState& s = summary();
  s.items_left = int64_t{r.item_count} - int64_t{r.items_executed};
  s.percent_covered = percent_of(r.items_executed, r.item_count);
}

void put_run_figures() {
  CollectorState& st = state();
  EntryRecord r = decode_entry_record(st.work_copy);
  ConstBytes data(coverage_buffer(st.current_record_address), r.buffer_size);
  store_be32(st.work_copy, PR_ITEMS_EXECUTED, count_executed(r.mode, r.item_count, data));
  compute_coverage();
  r = decode_entry_record(st.work_copy);
  put_count(18, r.call_count);
  put_count(30, r.items_executed);
  put_count(36, summary().items_left);
  put_percent(44, summary().percent_covered);
}

void put_cumulative_figures() {
  compute_coverage();
  EntryRecord r = decode_entry_record(state().work_copy);
  SummaryState& s = summary();
  if (cumulative_columns_shown()) {
    put_count(53, r.call_count);
    put_count(24, r.item_count);
    put_count(59, r.items_executed);
    put_count(65, s.items_left);
    put_percent(73, s.percent_covered);
  }
  s.total_items += r.item_count;
  s.total_executed += r.items_executed;
}

void all_programs_line() {
  SummaryState& s = summary();
  s.percent_covered = percent_of(s.total_executed, s.total_items);
  put_text(1, "All programs");
  put_count(24, static_cast<int64_t>(s.total_items));
  if (cumulative_columns_shown()) {
    put_count(59, static_cast<int64_t>(s.total_executed));
    put_percent(73, s.percent_covered);
  }
  write_log_line();
}

}  // namespace qb::collector
