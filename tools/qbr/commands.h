// The sub-commands of qbr, each a function from its options to an exit status, writing
// its output and messages to the streams it is given.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "input_set.h"

namespace qb::qbr {

// Exit statuses.
inline constexpr int EXIT_SUCCESS_STATUS = 0;
inline constexpr int EXIT_BAD_INPUT = 1;  // bad usage, unreadable or damaged input
inline constexpr int EXIT_BELOW_THRESHOLD = 2;
// A source report with nothing to measure: no entry matched a block map and no map of a
// program that never ran was found. Nothing measured is never full coverage.
inline constexpr int EXIT_NOTHING_MEASURED = 3;

enum class SummarySort { file_order, name, coverage, blocks };
struct SummaryOptions {
  InputOptions input;
  SummarySort sort = SummarySort::file_order;
  bool has_threshold = false;
  unsigned threshold_hundredths = 0;  // --fail-under in hundredths of a percent
};
int run_summary(const SummaryOptions& options, std::ostream& out, std::ostream& err);

struct ShowOptions {
  InputOptions input;
  std::vector<std::string> programs;  // program names (base name and extension); empty = all
  bool counts = false;
};
int run_show(const ShowOptions& options, std::ostream& out, std::ostream& err);

struct MergeCommandOptions {
  std::string output;
  std::vector<std::string> inputs;
  bool ignore_timestamps = false;
  bool strict = false;  // refuse damaged inputs instead of salvaging them
};
int run_merge(const MergeCommandOptions& options, std::ostream& out, std::ostream& err);

enum class ExportFormat { json, csv };
struct ExportOptions {
  InputOptions input;
  ExportFormat format = ExportFormat::json;
  std::string output;  // -o: file; empty or "-": standard output
};
int run_export(const ExportOptions& options, std::ostream& out, std::ostream& err);

struct PruneOptions {
  std::string file;
  bool keep_latest = true;  // the only pruning there is, so also the default
};
int run_prune(const PruneOptions& options, std::ostream& out, std::ostream& err);

// qbr doctor: run in the application's environment (variables, current directory).
struct DoctorOptions {};
int run_doctor(const DoctorOptions& options, std::ostream& out, std::ostream& err);

struct TraceOptions {
  std::string file;
};
int run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err);

// The whole command line: parses argv (argv[0] is the program name), runs the
// sub-command and returns its exit status. --help and --version print to out and give 0;
// usage errors print one line and the hint to err and give 1.
int run_qbr(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace qb::qbr
