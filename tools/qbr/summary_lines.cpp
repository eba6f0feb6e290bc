// The summary of a stored results file, line by line, from its header and entries.
#include "summary_lines.h"

#include <optional>
#include <string_view>

#include "collector/summary_format.h"

namespace qb::qbr {
namespace {

namespace col = qb::collector;

// A line as the console shows it: up to its last character that is neither a space nor a
// NUL.
std::string console_form(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\0')) --end;
  return std::string(line.substr(0, end));
}

}  // namespace

void compose_summary(const ResultsFile& file, std::span<const EntryView* const> entries,
                     SummaryBlock* block) {
  block->lines.clear();
  bool cumulative = col::cumulative_columns_shown(file.run_count);
  col::SummaryHeading heading{file.path, file.run_count, file.run_date, file.run_time, cumulative};
  for (const std::string& line : col::compose_heading_lines(heading)) {
    block->lines.push_back(console_form(line));
  }

  col::SummaryTotals totals;
  for (const EntryView* entry : entries) {
    const col::EntryRecord& r = entry->fields;
    std::optional<col::RunFigures> this_run;
    uint32_t executed = r.items_executed;
    if (!cumulative) {
      // As at the end of the run that wrote the file: executed items counted from the data.
      executed = col::count_executed(r.mode, r.item_count, entry->data);
      this_run = col::RunFigures{r.call_count, executed};
    }
    col::ProgramLines lines = col::compose_program_lines(entry->record, this_run, cumulative);
    if (lines.name_line) block->lines.push_back(console_form(*lines.name_line));
    block->lines.push_back(console_form(lines.figures));
    totals.items += r.item_count;
    totals.executed += executed;
  }
  block->total_items = totals.items;
  block->total_executed = totals.executed;
  block->lines.push_back(console_form(col::compose_all_programs_line(totals, cumulative)));
}

}  // namespace qb::qbr
