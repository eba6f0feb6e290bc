// The collector's summary operations: the lines of summary_format.cpp, fed from the work
// copy, the results header and the configuration, and written through LOG-LINE.
#include "collector/summary.h"

#include <optional>
#include <string>

#include "collector/log.h"
#include "collector/registry.h"
#include "collector/results_file.h"
#include "collector/results_format.h"
#include "collector/state.h"

namespace qb::collector {

namespace {

// Read afresh from the results header on each call, so the run count must stay the same from the
// heading to the closing line, or the cumulative heads and figures would not match.
bool cumulative_shown() {
  return cumulative_columns_shown(header_run_count(results_file().header));
}

}  // namespace

SummaryState& summary() {
  static SummaryState& s = *new SummaryState;  // never destroyed: used at process exit
  return s;
}

void summary_heading() {
  CollectorState& st = state();
  if (cfg(config::CFG_LOG_FILE)) {
    open_log_file();
    if (!log_open_flag()) st.config[config::CFG_LOG_FILE] = 0;
  }
  const ResultsHeaderBytes& header = results_file().header;
  SummaryHeading heading{load_text(st.config, config::CFG_RESULT), header_run_count(header),
                         load_text(header, RH_RUN_DATE), load_text(header, RH_RUN_TIME),
                         cumulative_shown()};
  for (const std::string& line : compose_heading_lines(heading)) {
    set_log_line(line);
    write_log_line();
  }
}

void put_program_name() {
  ConstBytes record(state().work_copy);
  // A long name goes out before any column is placed, because it takes over the same log line that
  // the item count is then put into.
  if (std::optional<std::string> name_line = program_name_line(record)) {
    set_log_line(*name_line);
    write_log_line();
  }
  put_name_columns(log_line(), record);
}

void compute_coverage() {
  EntryRecord r = decode_entry_record(state().work_copy);
  Coverage c = coverage_of(r.item_count, r.items_executed);
  summary().items_left = c.items_left;
  summary().percent_covered = c.percent_covered;
}

// The buffer is found through current_record_address but its size and mode come from the work
// copy, so both must belong to the same program.
void put_run_figures() {
  CollectorState& st = state();
  EntryRecord r = decode_entry_record(st.work_copy);
  ConstBytes data(coverage_buffer(st.current_record_address), r.buffer_size);
  put_run_figures(count_executed(r.mode, r.item_count, data));
}

void put_run_figures(uint32_t executed) {
  CollectorState& st = state();
  EntryRecord r = decode_entry_record(st.work_copy);
  // Stored before compute_coverage, which decodes the work copy again; r still holds the earlier
  // count, so the columns take executed itself.
  store_be32(st.work_copy, PR_ITEMS_EXECUTED, executed);
  compute_coverage();
  put_run_columns(log_line(), r.item_count, RunFigures{r.call_count, executed});
}

// Call once per program, as each call adds to the totals, even with the columns hidden.
void put_cumulative_figures() {
  compute_coverage();
  ConstBytes record(state().work_copy);
  if (cumulative_shown()) put_cumulative_columns(log_line(), record);
  SummaryState& s = summary();
  s.total_items += load_be32(record, PR_ITEM_COUNT);
  s.total_executed += load_be32(record, PR_ITEMS_EXECUTED);
}

void all_programs_line() {
  SummaryState& s = summary();
  SummaryTotals totals{s.total_items, s.total_executed};
  // The share comes from the sums, not from averaging the programs: 10 of 10 and 0 of 90 items
  // give 10 of 100, so 1000 hundredths.
  s.percent_covered = coverage_of(totals.items, totals.executed).percent_covered;
  put_all_programs_columns(log_line(), totals, cumulative_shown());
  write_log_line();
}

}  // namespace qb::collector
