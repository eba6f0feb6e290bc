// The report formats, each writing the coverage to a stream as it goes, never building a
// format's whole text first (the HTML report writes a folder of pages). Statements, branch arms and
// paragraphs become each format's lines, branches and functions or methods; the tools/qbr README
// says how for each.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "coverage_model.h"

namespace qb::qbr::report {

// LCOV tracefile: one record per source file; paragraphs are functions, every branch arm
// a BRDA line numbered by the branch's place in the file and the arm's place in the branch.
void write_lcov(const Coverage& coverage, const std::string& test_name, std::ostream& out);

struct CoberturaSettings {
  std::string source_root;  // the <source> that file names are relative to; "" = common folder
  std::string version;      // the producing tool's version
  long long timestamp = 0;  // seconds since 1970, of the results (written in milliseconds)
};
// Cobertura XML: a package per source folder, a class per source file, paragraphs as
// methods, a line per executable line with its branch arms as the line's conditions.
void write_cobertura(const Coverage& coverage, const CoberturaSettings& settings,
                     std::ostream& out);

// SonarQube generic coverage: a lineToCover per executable line, with the arms of the
// line's branches as branchesToCover / coveredBranches.
void write_sonar(const Coverage& coverage, std::ostream& out);

// JSON for scripts: totals, programs, and per file its lines, branches and paragraphs.
void write_json(const Coverage& coverage, std::ostream& out);

// The text of a source file as lines; false when it cannot be read.
bool read_source_lines(const std::string& path, std::vector<std::string>* lines);

// A source file with counts in the margin, as gcov's text output: "-" for a line with no
// statement, "#####" for a line never executed, and after each line with branches one line
// per branch naming its arms' counts. Without the source text the counted lines are listed
// alone.
// With a picker, only the lines it picks are shown, a "..." line between runs of them.
using LinePicker = std::function<bool(uint32_t line)>;
void annotate_file(const FileCoverage& file, const std::vector<std::string>* source,
                   std::ostream& out, const LinePicker& picked = {});

struct HtmlSettings {
  std::string title;  // shown at the top of every page
};
// Writes index.html and one page per source file into the folder (created when missing).
// Empty on success, else what failed. Sources that cannot be read get a page of counts
// alone and are named in *unreadable.
std::string write_html(const Coverage& coverage, const std::string& folder,
                       const HtmlSettings& settings, std::vector<std::string>* unreadable);

// The arms of a branch as "kind: count" ("never" for 0), arms of one kind numbered:
// "when 1: 3, when 2: never, implicit other: never".
std::string arm_summary(const BranchCoverage& branch);

// What the counts of a file's lines are, per module: "executions (counts mode: PAY.so)",
// "runs in which it ran (hits mode: A.so, B.so)", groups joined by "; ".
std::string counts_note(const FileCoverage& file);

// Escapes &, <, >, " and ' for XML and HTML text and attributes; other control characters
// than tab and line ends become U+FFFD.
std::string xml_escape(const std::string& text);

}  // namespace qb::qbr::report
