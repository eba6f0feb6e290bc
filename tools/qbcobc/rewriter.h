// The rewriter of qbcobc: inserts generated text into the preprocessed source at byte
// offsets, never re-printing what is there. Every inserted line is preceded by a `#line`
// directive naming the place of the insertion, and the text after it resumes on that
// same line, so the compiler's messages and the program's own line numbers stay the
// user's. A raw insertion is one line placed as it is, without directives: it fills a
// line the preprocessor left empty (a carried compiler directive), so it keeps that line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scanner.h"

namespace qb::qbcobc {

struct Insertion {
  size_t offset = 0;
  size_t sequence = 0;  // order among insertions at one offset: lower first
  std::vector<std::string> lines;
  bool raw = false;
  // The place the inserted lines take, when line is not 0: the statement an empty arm
  // belongs to, so that its marker leaves the program's current line where the plain
  // build has it (DEBUG-LINE, run-time messages, EXCEPTION-LOCATION). Otherwise the place
  // of the offset.
  std::string file{};
  uint32_t line = 0;
};

std::string apply_insertions(const std::string& text, std::vector<Insertion> insertions);

}  // namespace qb::qbcobc
