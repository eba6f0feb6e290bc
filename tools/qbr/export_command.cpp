// qbr export: one record per program with every stored figure, as JSON (an object with
// a schema version around the records) or CSV (a heading line, then one row per record).
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands.h"
#include "compiled_mode.h"
#include "input_set.h"
#include "output_file.h"
#include "program_view.h"
#include "ranges.h"
#include "results_input.h"

namespace qb::qbr {
namespace {

// The version of the JSON layout; raised whenever a key changes its meaning or goes.
constexpr int JSON_SCHEMA_VERSION = 3;  // 3: counting_mode says hits from the map

// Executed share in hundredths of a percent, truncated, as the run summary computes it
// (an item count of 0 divides by 1).
uint64_t coverage_hundredths(uint32_t executed, uint32_t items) {
  return uint64_t{executed} * 10000 / (items == 0 ? 1 : items);
}

// The header's date (YYMMDD) and time (HHMMSShh) as an ISO 8601 local date-time with
// hundredths of a second, the year taken as 20YY: "2026-12-22T15:44:25.15".
std::string iso_date_time(const std::string& date, const std::string& time) {
  if (date.size() != 6 || time.size() != 8) return {};
  return "20" + date.substr(0, 2) + "-" + date.substr(2, 2) + "-" + date.substr(4, 2) + "T" +
         time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2) + "." +
         time.substr(6, 2);
}

// The CSV columns, in order.
inline constexpr const char* CSV_COLUMNS[] = {
    "results_file", "run_count",      "run_date",      "run_time",  "program",
    "file_name",    "mode",           "counting_mode", "items",     "executed",
    "left",         "calls",          "coverage",      "timestamp", "buffer_size",
    "entry_offset", "never_executed", "results_mode"};

double coverage_of(const ProgramFigures& p) {
  return static_cast<double>(coverage_hundredths(p.executed, p.items)) / 100.0;
}

// Each item's value in buffer order: its count (cell modes) or 0/1 (bit map).
nlohmann::ordered_json block_values(const EntryView& entry) {
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  bool bit_map = counting_mode(entry.fields.mode) == collector::MODE_BIT_MAP;
  for (uint32_t i = 0; i < entry.fields.item_count; ++i) {
    if (bit_map) {
      values.push_back((entry.data[i / 8] & (FIRST_ITEM_BIT >> (i % 8))) != 0 ? 1 : 0);
    } else {
      values.push_back(load_be24(entry.data, size_t{i} * collector::CELL_SIZE));
    }
  }
  return values;
}

nlohmann::ordered_json json_record(const ResultsFile& file, const EntryView& entry,
                                   CompiledModes& modes) {
  ProgramFigures p = program_figures(entry);
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["results_file"] = file.path;
  j["run_count"] = file.run_count;
  j["run_date"] = file.run_date;
  j["run_time"] = file.run_time;
  j["run_datetime"] = iso_date_time(file.run_date, file.run_time);
  j["program"] = p.program_name;
  j["file_name"] = p.file_name;
  j["mode"] = p.mode;
  j["counting_mode"] = mode_label(entry, modes);       // hits when the block map says so
  j["results_mode"] = std::string(mode_name(p.mode));  // the results file's own mode
  j["items"] = p.items;
  j["executed"] = p.executed;
  j["left"] = int64_t{p.items} - int64_t{p.executed};
  j["calls"] = p.calls;
  j["coverage"] = coverage_of(p);
  j["timestamp"] = p.timestamp;
  j["buffer_size"] = p.buffer_size;
  j["entry_offset"] = entry.offset;
  j["never_executed"] = never_executed(entry);
  j["blocks"] = block_values(entry);
  return j;
}

std::vector<std::string> csv_values(const ResultsFile& file, const EntryView& entry,
                                    CompiledModes& modes) {
  ProgramFigures p = program_figures(entry);
  auto number = [](auto v) { return nlohmann::json(v).dump(); };
  return {file.path,
          std::to_string(file.run_count),
          file.run_date,
          file.run_time,
          p.program_name,
          p.file_name,
          std::to_string(p.mode),
          mode_label(entry, modes),
          std::to_string(p.items),
          std::to_string(p.executed),
          std::to_string(int64_t{p.items} - int64_t{p.executed}),
          std::to_string(p.calls),
          number(coverage_of(p)),
          p.timestamp,
          std::to_string(p.buffer_size),
          std::to_string(entry.offset),
          compact_ranges(never_executed(entry)),
          std::string(mode_name(p.mode))};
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

namespace {

void write_export(const ExportOptions& options, const std::vector<ResultsFile>& files,
                  std::ostream& out) {
  CompiledModes modes;
  if (options.format == ExportFormat::json) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["schema_version"] = JSON_SCHEMA_VERSION;
    document["inputs"] = options.input.files;
    document["merged"] = options.input.files.size() > 1 && !options.input.per_file;
    document["latest_only"] = options.input.latest;
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const ResultsFile& file : files) {
      for (const EntryView& entry : file.entries)
        records.push_back(json_record(file, entry, modes));
    }
    document["programs"] = std::move(records);
    // Names are stored bytes, not necessarily UTF-8: invalid sequences become U+FFFD.
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return;
  }
  std::string line;
  for (const char* column : CSV_COLUMNS) {
    if (!line.empty()) line += ',';
    line += column;
  }
  out << line << "\n";
  for (const ResultsFile& file : files) {
    for (const EntryView& entry : file.entries) {
      line.clear();
      std::vector<std::string> values = csv_values(file, entry, modes);
      for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) line += ',';
        line += csv_field(values[i]);
      }
      out << line << "\n";
    }
  }
}

}  // namespace

int run_export(const ExportOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<ResultsFile> files;
  if (std::string problem = gather_inputs(options.input, err, &files); !problem.empty()) {
    err << "qbr: " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  OutputFile output(options.output.empty() ? "-" : options.output, &out);
  if (output.ok()) write_export(options, files, output.stream());
  if (std::string problem = output.commit(); !problem.empty()) {
    err << "qbr: " << options.output << ": " << problem << "\n";
    return EXIT_BAD_INPUT;
  }
  return EXIT_SUCCESS_STATUS;
}

}  // namespace qb::qbr
