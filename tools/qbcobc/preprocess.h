// The preprocessing stage: `cobc -E` with the user's options on each COBOL source of the
// call, its directives carried back into the text (directives.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "rewriter.h"

namespace qb::qbcobc {

struct PreprocessedSource {
  std::string text;                   // `cobc -E` output, without the preprocessor's lines
  std::vector<Insertion> directives;  // the user's directives at their places
  std::vector<size_t> turning;        // which of them cobc answered with #TURN (offsets)
  std::string messages;               // what cobc -E said (warnings)
};

// One per COBOL source of the call, in order; nothing when cobc fails on one of them (its
// own run on the call is then the answer). `temp_dir` holds the preprocessed files.
std::optional<std::vector<PreprocessedSource>> preprocess_sources(const Invocation& inv,
                                                                  const std::string& temp_dir);

}  // namespace qb::qbcobc
