// Reading gcov's text report (the .gcov files, or several of them as `gcov -t` prints
// them): the execution count of every line that has code, per source file. GnuCOBOL's
// coverage route compiles C carrying #line directives, so the sources gcov names are the
// COBOL files and copybooks, and these counts are what the oracle compares with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::oracle {

// One "Source:" section of a report.
struct GcovSource {
  std::string path;   // as gcov names it (the path the compiler saw)
  uint32_t runs = 0;  // the "Runs:" header, 0 when absent
  // Lines holding code, with their counts; "#####" and "=====" (never executed) are 0.
  // Lines shown as "-" (no code) are absent.
  std::map<uint32_t, uint64_t> lines;
};

// Parses a report. Block, branch, call and function-summary lines (gcov -a, -b, -f) are
// accepted and skipped. Human-readable counts (gcov -H: "1.2k") are refused, being
// rounded. On failure returns nothing and sets *error to "line N: what is wrong".
std::optional<std::vector<GcovSource>> parse_gcov_text(std::string_view text, std::string* error);

// The sections merged by path (the same copybook may appear once per object file): the
// counts of a line in several sections are added, as the executions of all objects.
std::map<std::string, std::map<uint32_t, uint64_t>> merge_by_path(
    const std::vector<GcovSource>& sources);

}  // namespace qb::oracle
