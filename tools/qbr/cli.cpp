// The command line of qbr: sub-commands, options, help and version, exit statuses.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "collector/results_header.h"
#include "commands.h"
#include "platform.h"
#include "report/report_cli.h"
#include "results_input.h"

#ifndef QBR_VERSION
// Has to be a string literal, also when the build defines it, since it is joined to "qbr " at
// compile time.
#define QBR_VERSION "0.0.0"
#endif

namespace qb::qbr {
namespace {

// A percentage of 0 to 100 with at most two decimals, as hundredths; empty when the text
// is not one.
std::optional<unsigned> parse_percent(const std::string& text) {
  // Whole and fraction are gathered as integers, so no binary rounding can shift a threshold:
  // "87.5" gives 87 and 50, hence 8750.
  unsigned whole = 0;
  unsigned fraction = 0;
  size_t i = 0;
  size_t whole_digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Three digits are enough for 100 and keep the arithmetic far from overflow. Leading zeros
    // count as well, so "0100" is refused.
    if (++whole_digits > 3) return std::nullopt;
    whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    size_t decimals = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      if (++decimals > 2) return std::nullopt;
      fraction = fraction * 10 + static_cast<unsigned>(text[i] - '0');
    }
    // A single decimal means tenths: the 5 of "87.5" becomes 50, while "87.05" already gives 5
    // from its two digits.
    if (decimals == 1) fraction *= 10;
    // One side of the point may be empty: "87." and ".5" are accepted, a lone "." is not.
    if (decimals == 0 && whole_digits == 0) return std::nullopt;
  } else if (whole_digits == 0) {
    return std::nullopt;
  }
  // Anything left over, such as the sign in "80%", makes the text invalid.
  if (i != text.size()) return std::nullopt;
  unsigned hundredths = whole * 100 + fraction;
  // Tested on the sum, so that "100.00" passes as 10000 and "100.01" fails as 10001.
  if (hundredths > 10000) return std::nullopt;
  return hundredths;
}

// CLI11 takes an empty string as valid and any other as the error to show. Text that passes here
// is sure to parse again later, which run_qbr relies on when it reads the threshold.
const CLI::Validator percent_validator(
    [](std::string& text) -> std::string {
      return parse_percent(text) ? std::string()
                                 : "must be a percentage from 0 to 100 with at most two decimals";
    },
    "PERCENT");

// True when the file at path is named like a results file (the default extension) or
// begins as one: a header whose run date and time are digits. A program's module, which
// may well lie in the current folder under the name given as a program, is neither.
bool results_file_named(const std::string& path) {
  // The length test asks for at least one character before the extension, so a file called just
  // ".qbr" is judged by its header.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".qbr") == 0) return true;
  std::ifstream in(path, std::ios::binary);
  char header[collector::RESULTS_HEADER_SIZE];
  // The read fails for a file that cannot be opened or is shorter than a full header; neither
  // counts as a results file.
  if (!in.read(header, sizeof header)) return false;
  return std::all_of(header, header + collector::RH_RUN_DATE.width + collector::RH_RUN_TIME.width,
                     [](char c) { return c >= '0' && c <= '9'; });
}

// show's arguments: the first is a results file, and so is every later one that names an
// existing file (not a directory) that is a results file by its name or its header; the
// others are program names.
void split_show_arguments(const std::vector<std::string>& arguments, ShowOptions* show) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    // The kind is looked up before the name or contents, so a directory called x.qbr, or a later
    // x.qbr that does not exist, is taken as a program name. The first argument is a file even
    // when missing. Each list keeps the order of the command line.
    platform::FileKind kind = platform::file_kind(arguments[i]);
    bool is_file =
        i == 0 || (kind != platform::FileKind::missing && kind != platform::FileKind::directory &&
                   results_file_named(arguments[i]));
    (is_file ? show->input.files : show->programs).push_back(arguments[i]);
  }
}

}  // namespace

// Declares the sub-commands with their options bound to local variables, lets the parse fill
// these, then runs the chosen command and returns its status. The variables must stay in this
// scope, because CLI11 writes to them during the parse.
int run_qbr(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  WarningStream warnings(err);
  CLI::App app{"qbr: looks at, combines and exports coverage results files and trace files"};
  app.set_version_flag("--version", "qbr " QBR_VERSION);
  // Exactly one sub-command is required, so calling qbr without any is a parse error.
  app.require_subcommand(1);
  app.fallthrough(false);

  // The reading options shared by the commands that present results.
  auto add_input_options = [](CLI::App* command, InputOptions* input) {
    command->add_flag("--strict", input->strict,
                      "Refuse a damaged file instead of salvaging its readable entries");
    command->add_flag("--per-file", input->per_file,
                      "Several files each on their own instead of merged first");
    command->add_flag("--latest", input->latest,
                      "Only each program's entries of its newest time stamp");
  };

  SummaryOptions summary;
  // Stays empty when --sort is not given, and summary.sort then keeps its initial value.
  std::string sort_key;
  std::string fail_under;
  CLI::App* summary_cmd =
      app.add_subcommand("summary",
                         "Show the stored (cumulative) figures of each program in "
                         "the columns of the run summary");
  summary_cmd->add_option("FILE", summary.input.files, "Results files (several are merged)")
      ->required();
  summary_cmd->add_option("--sort", sort_key, "Order of the program lines (default: file order)")
      ->check(CLI::IsMember({"name", "coverage", "blocks"}));
  summary_cmd
      ->add_option("--fail-under", fail_under,
                   "Exit with status 2 when the total coverage is below PERCENT")
      ->check(percent_validator);
  add_input_options(summary_cmd, &summary.input);

  ShowOptions show;
  // File and program names arrive in one list, since telling them apart needs a look at the disk;
  // split_show_arguments does that after the parse.
  std::vector<std::string> show_arguments;
  CLI::App* show_cmd = app.add_subcommand(
      "show", "List each program's figures and the items never executed, as ranges");
  show_cmd
      ->add_option("FILE", show_arguments,
                   "Results files (several are merged), then program names (base name and "
                   "extension, or file name) to show; an argument after the first that names "
                   "an existing results file (by its .qbr name or its header) is a results "
                   "file. Default: all programs")
      ->required();
  show_cmd->add_flag("--counts", show.counts,
                     "Also list the count of each executed item "
                     "(counts mode)");
  add_input_options(show_cmd, &show.input);

  MergeCommandOptions merge;
  CLI::App* merge_cmd =
      app.add_subcommand("merge", "Combine results files by the collector's accumulation rules");
  merge_cmd->add_option("-o,--output", merge.output, "Output results file (not one of the inputs)")
      ->required();
  merge_cmd->add_option("IN", merge.inputs, "Input results files")->required();
  merge_cmd->add_flag("--ignore-timestamps", merge.ignore_timestamps,
                      "Match programs by name only, as with the TIMESTAMP setting off");
  merge_cmd->add_flag("--strict", merge.strict,
                      "Refuse a damaged input instead of salvaging its readable entries");

  ExportOptions export_options;
  // The initial value is the default: it stays when --format is absent.
  std::string format = "json";
  CLI::App* export_cmd =
      app.add_subcommand("export", "Write one record per program with all stored figures");
  export_cmd->add_option("--format", format, "json or csv (default: json)")
      ->check(CLI::IsMember({"json", "csv"}));
  export_cmd->add_option("FILE", export_options.input.files, "Results files (several are merged)")
      ->required();
  export_cmd->add_option("-o,--output", export_options.output,
                         "Output file; default or -: standard output");
  add_input_options(export_cmd, &export_options.input);

  PruneOptions prune;
  CLI::App* prune_cmd = app.add_subcommand(
      "prune", "Rewrite a results file without the entries of older compilations");
  prune_cmd->add_flag("--keep-latest", prune.keep_latest,
                      "Keep, for each program, only the entries of its newest time stamp (the "
                      "only pruning there is, and the default)");
  prune_cmd->add_option("FILE", prune.file, "Results file, replaced as a whole")->required();

  DoctorOptions doctor;
  app.add_subcommand("doctor",
                     "Check, line by line, whether a run in this environment will record as "
                     "configured (exit status 1 when not)");

  TraceOptions trace;
  CLI::App* trace_cmd =
      app.add_subcommand("trace", "Decode a trace file: each header's file name, then its values");
  trace_cmd->add_option("FILE", trace.file, "Trace file")->required();

  ReportCommandLine report_line;
  add_report_commands(app, percent_validator, &report_line);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version through this exception too, with code 0. It prints the
    // text and returns its own code, and any code other than 0 is turned into the one status for
    // bad input.
    int status = app.exit(e, out, err);
    return status == 0 ? EXIT_SUCCESS_STATUS : EXIT_BAD_INPUT;
  }

  try {
    // A sub-command converts to true when it was given on the command line.
    if (*summary_cmd) {
      if (sort_key == "name") summary.sort = SummarySort::name;
      if (sort_key == "coverage") summary.sort = SummarySort::coverage;
      if (sort_key == "blocks") summary.sort = SummarySort::blocks;
      if (!fail_under.empty()) {
        // A flag of its own, so that "--fail-under 0" differs from no threshold at all.
        summary.has_threshold = true;
        // Dereferenced without a test because percent_validator has accepted the same text; "72.5"
        // gives 7250.
        summary.threshold_hundredths = *parse_percent(fail_under);
      }
      return run_summary(summary, out, err);
    }
    if (*show_cmd) {
      split_show_arguments(show_arguments, &show);
      return run_show(show, out, err);
    }
    if (*prune_cmd) return run_prune(prune, out, err);
    // The lookup goes by name and throws for an unknown one, so this string must match the one
    // registered above.
    if (*app.get_subcommand("doctor")) return run_doctor(doctor, out, err);
    if (*merge_cmd) return run_merge(merge, out, err);
    if (*export_cmd) {
      export_options.format = format == "csv" ? ExportFormat::csv : ExportFormat::json;
      return run_export(export_options, out, err);
    }
    if (*trace_cmd) return run_trace(trace, out, err);
    // An empty result means that no report command was given.
    if (auto status = run_report_commands(report_line, parse_percent, out, err)) return *status;
  } catch (const std::exception& e) {
    err << "qbr: " << e.what() << "\n";
    return EXIT_BAD_INPUT;
  }
  // A sub-command registered above but given no branch here would end at this line, with the bad
  // input status and no message.
  return EXIT_BAD_INPUT;
}

}  // namespace qb::qbr
