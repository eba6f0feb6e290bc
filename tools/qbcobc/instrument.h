// The instrumenting stage: the structure of each preprocessed source, then per output
// module its blocks numbered across the module, its rewritten sources written and its map.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "block_map.h"
#include "blocks.h"
#include "options.h"
#include "preprocess.h"
#include "vocabulary.h"

namespace qb::qbcobc {

// What a source cannot be instrumented for, and where.
struct Refusal {
  std::string where;  // file:line
  std::string message;
};

// A source read for instrumenting, or why it cannot be.
struct ReadSource {
  std::optional<SourceUnit> unit;
  Refusal refusal;
  std::vector<Insertion> directives;  // carried into its rewritten text
  std::vector<size_t> turning;        // offsets of the directives cobc answers with #TURN
};

std::vector<ReadSource> read_sources(const Invocation& inv, const Vocabulary& vocabulary,
                                     std::vector<PreprocessedSource> preprocessed);

struct ModuleMap {
  std::string path;  // beside the module
  qbmap::BlockMap map;
};

struct Instrumented {
  std::vector<std::string> rewritten;  // per COBOL source; empty: compiled as it is
  std::vector<ModuleMap> maps;
  std::string error;  // a rewritten text that could not be written
};

// Instruments every module of the call from its readable sources; the rewritten texts go
// to `temp_dir` (and beside the output with --qb-keep).
Instrumented instrument_modules(const Invocation& inv, std::vector<ReadSource> sources,
                                const std::string& timestamp, const std::string& temp_dir);

}  // namespace qb::qbcobc
