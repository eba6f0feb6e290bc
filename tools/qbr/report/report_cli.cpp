// Options of qbr report and qbr annotate.
#include "report_cli.h"

namespace qb::qbr {
namespace {

// An option given once per value: "--map-dir A --map-dir B", never swallowing the files.
CLI::Option* repeatable(CLI::Option* option) {
  // A vector option would otherwise go on taking the words after it, and results files would end
  // up as folders. TakeAll gathers the values of every repetition.
  return option->expected(1)->allow_extra_args(false)->multi_option_policy(
      CLI::MultiOptionPolicy::TakeAll);
}

// CLI11 writes through these pointers when it parses, after this function has returned, so
// *options must stay alive and in place until then. files_required is false for report, whose
// files may come from --context alone.
void add_source_options(CLI::App* command, SourceOptions* options, bool files_required) {
  CLI::Option* files =
      command->add_option("FILE", options->files, "Results files (merged as qbr merge does)");
  if (files_required) files->required();
  repeatable(command->add_option("--map-dir", options->map_dirs,
                                 "Folder to search (with its subfolders) for block maps; its "
                                 "maps of programs without an entry count as never run"));
  repeatable(command->add_option("--maps-from", options->maps_from,
                                 "File listing block maps, one path a line; programs without "
                                 "an entry count as never run"));
  command->add_option("--source-root", options->source_root,
                      "Folder the sources are in now: replaces the folder the recorded paths "
                      "share, or what --strip-prefix removes");
  repeatable(command->add_option("--strip-prefix", options->strip_prefixes,
                                 "Leading folder to remove from recorded source paths"));
  command->add_flag("--strict", options->strict,
                    "Fail (status 1) on a damaged results file or an entry without the block "
                    "map of its compilation");
  command->add_flag("--latest", options->latest,
                    "Only each program's entries of its newest time stamp");
  command->add_option("--changed-since", options->changed_since,
                      "Only lines changed since this git revision of the sources' repository");
}

}  // namespace

// The options are bound to the fields of *line here and filled during parsing, so the same object
// must later be passed to run_report_commands, which also needs the two command pointers set here.
void add_report_commands(CLI::App& app, const CLI::Validator& percent, ReportCommandLine* line) {
  line->report_command = app.add_subcommand(
      "report", "Source-level coverage (lines, branches, paragraphs) from results and block maps");
  add_source_options(line->report_command, &line->report.sources, false);
  // The names allowed here have to agree with those run_report_commands turns into a ReportFormat;
  // a name added only here would come out as lcov.
  line->report_command
      ->add_option("--format", line->format, "lcov, cobertura, sonar, html or json (default: lcov)")
      ->check(CLI::IsMember({"lcov", "cobertura", "sonar", "html", "json"}));
  line->report_command->add_option(
      "-o,--output", line->report.output,
      "Output file (a folder for html); default or -: standard output");
  line->report_command->add_flag(
      "--contexts", line->report.sources.contexts,
      "Show which results file (test) ran each line and branch arm: in HTML on a click or "
      "hover of the line, in JSON as a list per line");
  // Kept as raw text; run_report_commands splits it and adds the file to the results files.
  repeatable(line->report_command->add_option(
      "--context", line->contexts,
      "NAME=FILE: a results file with the name its context goes by (implies --contexts)"));
  line->report_command->add_option(
      "--tests-for", line->report.tests_for,
      "FILE:LINE: print the contexts (tests) that ran that source line, one a line");
  // Stored as text so that an empty string can mean that no threshold was asked for. The validator
  // runs during parsing, before the text is turned into a number.
  line->report_command
      ->add_option("--fail-under", line->fail_under,
                   "Exit with status 2 when line coverage is below PERCENT")
      ->check(percent);
  line->report_command
      ->add_option("--fail-under-branches", line->fail_under_branches,
                   "Exit with status 2 when branch coverage is below PERCENT")
      ->check(percent);

  line->annotate_command = app.add_subcommand(
      "annotate", "Print the sources with each line's count in the margin, ##### where never run");
  add_source_options(line->annotate_command, &line->annotate.sources, true);
  // Repeatable for the same reason as the folders: a results file after the source name must stay
  // a FILE.
  repeatable(line->annotate_command->add_option("--source", line->annotate.only,
                                                "Source to show (path, or name); default: all"));
  line->annotate_command->add_option("-o,--output", line->annotate.output,
                                     "Output file; default: standard output");
}

std::optional<int> run_report_commands(ReportCommandLine& line,
                                       std::optional<unsigned> (*parse_percent)(const std::string&),
                                       std::ostream& out, std::ostream& err) {
  // An App tests as true once its sub-command was given on the command line.
  if (*line.report_command) {
    for (const std::string& named : line.contexts) {
      // The first equals sign splits, so the file may hold more of them: a=b=c gives the name a
      // and the file b=c. An empty name or file is refused.
      const size_t equals = named.find('=');
      if (equals == std::string::npos || equals == 0 || equals + 1 == named.size()) {
        err << "qbr: --context " << named << ": write NAME=FILE\n";
        return 1;
      }
      line.report.sources.named_contexts.emplace_back(named.substr(0, equals),
                                                      named.substr(equals + 1));
      // The file is merged like any other and also keeps its name in named_contexts. Appending
      // matters: load takes the last named_contexts.size() files to be the named ones.
      line.report.sources.files.push_back(named.substr(equals + 1));
    }
    // Finding the tests for a line needs the contexts marked, even when --contexts was not given.
    if (!line.contexts.empty() || !line.report.tests_for.empty()) {
      line.report.sources.contexts = true;
    }
    // Checked here and not by CLI11, because the files given with --context have only now been
    // added.
    if (line.report.sources.files.empty()) {
      err << "qbr: report needs results files (FILE, or --context NAME=FILE)\n";
      return 1;
    }
    const std::string& f = line.format;
    // The last arm stands for lcov itself, the default, since the option check lets no other name
    // through.
    line.report.format = f == "cobertura" ? ReportFormat::cobertura
                         : f == "sonar"   ? ReportFormat::sonar
                         : f == "html"    ? ReportFormat::html
                         : f == "json"    ? ReportFormat::json
                                          : ReportFormat::lcov;
    if (!line.fail_under.empty()) {
      line.report.has_line_threshold = true;
      // Dereferenced without a test, so the validator must accept only what parse_percent can
      // read. The result is in hundredths of a percent: 80.5 becomes 8050.
      line.report.line_threshold_hundredths = *parse_percent(line.fail_under);
    }
    if (!line.fail_under_branches.empty()) {
      line.report.has_branch_threshold = true;
      line.report.branch_threshold_hundredths = *parse_percent(line.fail_under_branches);
    }
    return run_report(line.report, out, err);
  }
  if (*line.annotate_command) return run_annotate(line.annotate, out, err);
  return std::nullopt;
}

}  // namespace qb::qbr
