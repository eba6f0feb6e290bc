// Drives the collector's summary operations over stored entries: each entry is loaded
// into the collector's work copy (and, for this-run columns, into a record area, from
// which the executed items are counted), and the lines are taken from the console path.
#include "summary_lines.h"

#include <cstring>

#include "collector/log.h"
#include "collector/results_file.h"
#include "collector/state.h"
#include "collector/summary.h"
#include "runtime/services.h"

namespace qb::qbr {
namespace {

namespace col = qb::collector;

// Everything of the collector's state and of the run-time table that composing touches,
// restored when composing ends.
class SavedCollectorState {
 public:
  SavedCollectorState()
      : config_(col::state().config),
        work_copy_(col::state().work_copy),
        current_record_(col::state().current_record_address),
        header_(col::results_file().header),
        summary_(col::summary()),
        display_(rt::services().display) {}
  ~SavedCollectorState() {
    col::state().config = config_;
    col::state().work_copy = work_copy_;
    col::state().current_record_address = current_record_;
    col::results_file().header = header_;
    col::summary() = summary_;
    rt::services().display = display_;
    col::set_log_line("");
  }
  SavedCollectorState(const SavedCollectorState&) = delete;
  SavedCollectorState& operator=(const SavedCollectorState&) = delete;

 private:
  config::ConfigRecord config_;
  col::RecordBytes work_copy_;
  uint32_t current_record_;
  col::ResultsHeaderBytes header_;
  col::SummaryState summary_;
  std::function<void(std::string_view)> display_;
};

// The this-run columns count the executed items from a record area, as at end of run.
std::string put_run_figures_of(const EntryView& entry) {
  void* area = nullptr;
  uint32_t size = static_cast<uint32_t>(entry.record.size() + entry.data.size());
  if (rt::alloc_mem(&area, size, 0) != rt::OK) return "no memory for an entry of this size";
  std::memcpy(area, entry.record.data(), entry.record.size());
  if (!entry.data.empty()) {
    std::memcpy(static_cast<uint8_t*>(area) + entry.record.size(), entry.data.data(),
                entry.data.size());
  }
  col::state().current_record_address = rt::address32(area);
  col::put_run_figures();
  col::state().current_record_address = 0;
  rt::free_mem(area);
  return {};
}

}  // namespace

std::string compose_summary(const ResultsFile& file, std::span<const EntryView* const> entries,
                            SummaryBlock* block) {
  SavedCollectorState saved;
  block->lines.clear();
  rt::services().display = [block](std::string_view line) { block->lines.emplace_back(line); };
  config::ConfigRecord& config = col::state().config;
  config[config::CFG_ECHOLOG] = 1;
  config[config::CFG_LOG_FILE] = 0;
  store_text(config, config::CFG_RESULT, file.path);
  std::memcpy(col::results_file().header.data(), file.bytes.data(), col::RESULTS_HEADER_SIZE);
  col::summary() = col::SummaryState{};
  col::set_log_line("");

  bool run_columns = file.run_count <= 1;
  col::summary_heading();
  for (const EntryView* entry : entries) {
    std::memcpy(col::state().work_copy.data(), entry->record.data(), col::PROGRAM_RECORD_SIZE);
    col::put_program_name();
    if (run_columns) {
      if (std::string problem = put_run_figures_of(*entry); !problem.empty()) return problem;
    }
    col::put_cumulative_figures();
    col::write_log_line();
  }
  block->total_items = col::summary().total_items;
  block->total_executed = col::summary().total_executed;
  col::all_programs_line();
  return {};
}

}  // namespace qb::qbr
