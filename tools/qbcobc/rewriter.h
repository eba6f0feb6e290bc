// The rewriter of qbcobc: inserts generated text into the preprocessed source at byte
// offsets, never re-printing what is there. Every inserted line is preceded by a `#line`
// directive naming the place of the insertion, and the text after it resumes on that
// same line, so the compiler's messages and the program's own line numbers stay the
// user's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "scanner.h"

namespace qb::qbcobc {

struct Insertion {
  size_t offset = 0;
  size_t sequence = 0;  // order among insertions at one offset: lower first
  std::vector<std::string> lines;
  // The place the inserted lines are given, when not their offset's: text that stands for
  // a statement's own outcome carries that statement's line.
  std::optional<Place> place;
};

std::string apply_insertions(const std::string& text, std::vector<Insertion> insertions);

}  // namespace qb::qbcobc
