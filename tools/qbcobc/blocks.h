// The block finder of qbcobc: walks the structure of every source of one module, numbers
// its blocks across the module, says in the map what each block stands for, and lists
// the text to insert (control block, buffer, entry sequences, markers, added arms).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "block_map.h"
#include "rewriter.h"
#include "scanner.h"
#include "structure.h"

namespace qb::qbcobc {

// One preprocessed source of the module.
struct SourceUnit {
  std::string text;  // `cobc -E` output
  Scan scan;
  SourceStructure structure;
  // Absolute path of each file the directives name (same indices as scan.files); an
  // empty name stands for the source itself.
  std::vector<std::string> absolute_files;
};

struct ModuleInstrumentation {
  qbmap::BlockMap map;
  std::vector<std::vector<Insertion>> insertions;  // per unit
};

// Numbers blocks across all units in order; `map` gets module, timestamp and mode as
// given. unit_path: the object's absolute path when the output is linked later, which
// the control blocks carry so that the recorder keeps an entry per compilation.
ModuleInstrumentation find_blocks(const std::vector<SourceUnit>& units, qbmap::MarkerMode mode,
                                  const std::string& module, const std::string& timestamp,
                                  const std::string& unit_path = "");

}  // namespace qb::qbcobc
