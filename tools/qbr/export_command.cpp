// qbr export: one record per program with every stored figure, as JSON or CSV.
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands.h"
#include "program_view.h"
#include "ranges.h"
#include "results_input.h"

namespace qb::qbr {
namespace {

// Executed share in hundredths of a percent, truncated, as the run summary computes it
// (an item count of 0 divides by 1).
uint64_t coverage_hundredths(uint32_t executed, uint32_t items) {
  return uint64_t{executed} * 10000 / (items == 0 ? 1 : items);
}

// The columns of one record, in order; JSON uses the same names as keys.
inline constexpr const char* COLUMNS[] = {
    "results_file", "run_count",     "run_date",    "run_time",     "program",       "file_name",
    "mode",         "counting_mode", "items",       "executed",     "left",          "calls",
    "coverage",     "timestamp",     "buffer_size", "entry_offset", "never_executed"};

nlohmann::ordered_json record(const ResultsFile& file, const EntryView& entry) {
  ProgramFigures p = program_figures(entry);
  nlohmann::ordered_json values = nlohmann::ordered_json::array(
      {file.path, file.run_count, file.run_date, file.run_time, p.program_name, p.file_name, p.mode,
       std::string(mode_name(p.mode)), p.items, p.executed, int64_t{p.items} - int64_t{p.executed},
       p.calls, static_cast<double>(coverage_hundredths(p.executed, p.items)) / 100.0, p.timestamp,
       p.buffer_size, entry.offset, compact_ranges(never_executed(entry))});
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (size_t i = 0; i < std::size(COLUMNS); ++i) j[COLUMNS[i]] = values[i];
  return j;
}

// RFC 4180: a field holding a comma, quote or line end is quoted, quotes doubled.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

int run_export(const ExportOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ResultsFile> files(options.files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::string problem = load_results(options.files[i], &files[i]); !problem.empty()) {
      err << "qbr: " << problem << "\n";
      return EXIT_BAD_INPUT;
    }
  }
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const ResultsFile& file : files) {
    for (const EntryView& entry : file.entries) records.push_back(record(file, entry));
  }
  // Names are stored bytes, not necessarily UTF-8: invalid sequences become U+FFFD.
  constexpr auto replace = nlohmann::json::error_handler_t::replace;
  if (options.format == ExportFormat::json) {
    out << records.dump(2, ' ', false, replace) << "\n";
    return EXIT_SUCCESS_STATUS;
  }
  std::string line;
  for (const char* column : COLUMNS) {
    if (!line.empty()) line += ',';
    line += column;
  }
  out << line << "\n";
  for (const auto& r : records) {
    line.clear();
    bool first = true;
    for (const auto& [key, value] : r.items()) {
      if (!first) line += ",";
      first = false;
      line += value.is_string() ? csv_field(value.get<std::string>()) : value.dump();
    }
    out << line << "\n";
  }
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
