// The command line of qbr report and qbr annotate, added to qbr's own.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "report_command.h"

namespace qb::qbr {

struct ReportCommandLine {
  ReportOptions report;
  AnnotateOptions annotate;
  std::string format = "lcov";
  std::string fail_under;
  std::string fail_under_branches;
  std::vector<std::string> contexts;  // --context NAME=FILE, as given
  CLI::App* report_command = nullptr;
  CLI::App* annotate_command = nullptr;
};

// Adds both sub-commands; percent checks a --fail-under value.
void add_report_commands(CLI::App& app, const CLI::Validator& percent, ReportCommandLine* line);

// After parsing: the exit status of the chosen command, or nothing when neither was chosen.
// parse_percent turns a checked percentage into hundredths.
std::optional<int> run_report_commands(ReportCommandLine& line,
                                       std::optional<unsigned> (*parse_percent)(const std::string&),
                                       std::ostream& out, std::ostream& err);

}  // namespace qb::qbr
