// qbr report and qbr annotate: source-level coverage from results files and block maps.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace qb::qbr {

enum class ReportFormat { lcov, cobertura, sonar, html, json };

// What both commands share: the results, where the maps are, how recorded source paths
// become paths of this checkout, and which lines count.
struct SourceOptions {
  std::vector<std::string> files;           // results files, merged as qbr merge merges them
  std::vector<std::string> map_dirs;        // --map-dir
  std::vector<std::string> maps_from;       // --maps-from
  std::string source_root;                  // --source-root
  std::vector<std::string> strip_prefixes;  // --strip-prefix
  bool strict = false;        // a damaged results file, or an entry without its map, is an error
  bool latest = false;        // only each program's entries of its newest time stamp
  std::string changed_since;  // --changed-since REF: only lines changed since REF
  // Which test ran each line: each results file is a context, labelled by its file name
  // or, given as NAME=FILE with --context, by NAME (those files are inputs too).
  bool contexts = false;
  std::vector<std::pair<std::string, std::string>> named_contexts;  // (NAME, FILE)
};

struct ReportOptions {
  SourceOptions sources;
  ReportFormat format = ReportFormat::lcov;
  std::string output;  // file (folder for html); empty or "-": standard output
  bool has_line_threshold = false;
  unsigned line_threshold_hundredths = 0;
  bool has_branch_threshold = false;
  unsigned branch_threshold_hundredths = 0;
  std::string tests_for;  // --tests-for FILE:LINE: print the contexts that ran that line
};
int run_report(const ReportOptions& options, std::ostream& out, std::ostream& err);

struct AnnotateOptions {
  SourceOptions sources;
  std::vector<std::string> only;  // --source: paths or names of the sources to show
  std::string output;             // -o: file; empty or "-": standard output
};
int run_annotate(const AnnotateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qb::qbr
