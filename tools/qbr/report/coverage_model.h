// The source-level coverage of a report: what each line, branch arm and paragraph of each
// source file counted, derived from block maps and the block counts of results entries.
// Figures of the same source place are combined over every module that holds it (a
// copybook compiled into several programs), as coverage tools merge an included file:
// executions add up, runs (hits mode) take the largest, so that a figure never claims more
// runs than there were.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "block_map.h"

namespace qb::qbr::report {

// One module's coverage: its map and one count per block (index 0 is block 1). A program
// that never ran has all counts 0. In "hits" mode a count is a number of runs, in "bits"
// mode (and for results modes that only keep zero or not zero) it is 0 or 1.
struct ModuleCoverage {
  const qb::qbmap::BlockMap* map = nullptr;
  std::vector<uint64_t> counts;
  bool ran = true;  // false for a map found with no results entry
  // What the counts are when not what the map's mode says (an entry that kept only zero or
  // not zero is BITS whatever the module was compiled for).
  std::optional<qb::qbmap::MarkerMode> mode;
};

// What a count of a module compiled in the mode is, for people: "executions", "runs in
// which it ran" or "ran (1) or not (0)".
const char* count_meaning(qb::qbmap::MarkerMode mode);

struct ArmCoverage {
  std::string kind;  // "then", "implicit else", ...
  uint64_t count = 0;
};

// A statement with several outcomes. Its count is the sum of its arms' counts, since every
// execution takes exactly one.
struct BranchCoverage {
  uint32_t line = 0;
  std::string kind;  // "IF", "EVALUATE", ...
  std::vector<ArmCoverage> arms;
  // With contexts: per arm, the indices (into Coverage::contexts) of those that took it.
  std::vector<std::vector<uint32_t>> arm_contexts;
  uint64_t executions() const;
  uint32_t arms_taken() const;
};

struct ParagraphCoverage {
  std::string program;
  std::string section;
  std::string name;
  uint32_t first_line = 0;
  uint32_t last_line = 0;
  uint64_t count = 0;
  // "PROGRAM.SECTION.PARAGRAPH" (the section left out when there is none; a section's own
  // entry is "PROGRAM.SECTION").
  std::string qualified_name() const;
};

struct Totals {
  uint64_t lines = 0, lines_hit = 0;
  uint64_t arms = 0, arms_hit = 0;
  uint64_t paragraphs = 0, paragraphs_hit = 0;
  void add(const Totals& other);
};

struct FileCoverage {
  std::string path;                           // as the report names it (after path mapping)
  std::map<uint32_t, uint64_t> lines;         // executable line -> count
  std::vector<BranchCoverage> branches;       // by line, then order in the map
  std::vector<ParagraphCoverage> paragraphs;  // by first line
  // (module, PROGRAM-ID) of the programs that have code here, sorted
  std::vector<std::pair<std::string, std::string>> programs;
  // module -> what its counts are, for the modules of those programs
  std::map<std::string, qb::qbmap::MarkerMode> modes;
  // Lines the user excluded (a "no cover" comment, --qb-exclude-paragraph) that hold code:
  // in no total and no count, shown as excluded.
  std::set<uint32_t> excluded_lines;
  std::vector<std::string> excluded_paragraphs;  // qualified names
  // With contexts: per executed line, the indices of the contexts that ran it.
  std::map<uint32_t, std::vector<uint32_t>> line_contexts;
  Totals totals;
};

// A source edited since its module was compiled: its counts would land on the wrong
// lines, so none of them is shown or counted.
struct ChangedSource {
  std::string path;
  std::string module;
  std::string why;
};

// A module the report could not count as recorded, for the report's index: left out
// altogether, or counted as never run because its runs are of another compilation.
struct ModuleNote {
  std::string module;
  bool counted_as_never_run = false;
  std::string why;
};

// One program (PROGRAM-ID of a module) as the index lists it.
struct ProgramCoverage {
  std::string module;
  std::string program;
  bool ran = true;
  qb::qbmap::MarkerMode mode = qb::qbmap::MarkerMode::COUNTS;  // what counts are
  Totals totals;
};

struct Coverage {
  std::vector<FileCoverage> files;        // by path
  std::vector<ProgramCoverage> programs;  // by module, then program
  Totals totals;
  // Set by the report from the map search: the modules it could not count as recorded, and
  // whether anything at all could be measured (some module matched or never run).
  std::vector<ModuleNote> notes;
  bool measured = true;
  std::vector<ChangedSource> changed_sources;  // by path, each module once
  std::vector<std::string> contexts;           // labels, when the report has contexts
};

// Said in every format's summary when nothing could be measured.
inline constexpr const char* NOTHING_MEASURED =
    "nothing could be measured: no results entry was matched with a block map, and no map "
    "of a program that never ran was found";

// Maps a source path recorded in a map to the path the report uses.
using PathMapper = std::function<std::string(const std::string&)>;
// Whether a line of a source (by mapped path) is kept; empty keeps all.
using LineFilter = std::function<bool(const std::string& path, uint32_t line)>;

// Whether a source (by mapped path) is still what its stamp recorded: empty when it is (or
// cannot be told), else why not ("3,412 bytes now, 3,380 when compiled").
using SourceCheck =
    std::function<std::string(const std::string& path, const qb::qbmap::SourceStamp& stamp)>;

// Builds the coverage of the modules. A line's count is the largest count of the statements
// that start on it within one module, combined over modules as above; a branch's line with no
// statement of its own counts its executions. With a filter, only the kept lines, the
// branches on kept lines and the paragraphs with a kept line in their range count, and
// files left with nothing are dropped.
// With a source check, the sources of a module that changed since it was compiled add
// nothing and are listed in changed_sources. Excluded lines, and branches and paragraphs
// on them, count in nothing and are listed per file.
// done_with, when given, is called with each module's index once its map is no longer
// needed, so that a large report can free maps as it goes.
Coverage build_coverage(const std::vector<ModuleCoverage>& modules, const PathMapper& map_path,
                        const LineFilter& keep = {}, const SourceCheck& check = {},
                        const std::function<void(size_t)>& done_with = {});

// The check against the files themselves: size first, then the hash of the bytes; a file
// that cannot be read is not held against its stamp. Each file is read once.
SourceCheck file_source_check();

// The share in hundredths of a percent, truncated; 10000 when there is nothing to cover.
uint64_t hundredths(uint64_t hit, uint64_t found);
// "85.4%" (truncated to tenths, as the summary shows it); "n/a" when there is nothing to
// cover, in every format.
std::string percent_text(uint64_t hit, uint64_t found);

}  // namespace qb::qbr::report
