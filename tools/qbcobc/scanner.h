// The COBOL scanner of qbcobc: splits the text that `cobc -E` printed into tokens, each
// with its byte range in that text and the user's file and line that the `#line`
// directives give it, so that the rewriter can insert at token boundaries and the map can
// name the user's own lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vocabulary.h"

namespace qb::qbcobc {

enum class TokenKind { WORD, LITERAL, PERIOD, PUNCT };

struct Token {
  TokenKind kind = TokenKind::WORD;
  std::string upper;    // the token's text, in upper case for words
  std::string keyword;  // for a word the compiler reserves, the grammar's name of it
  size_t begin = 0;     // byte range in the scanned text
  size_t end = 0;
  uint32_t file = 0;  // index into Scan::files
  uint32_t line = 0;  // line in that file, from 1
};

struct Scan {
  std::vector<Token> tokens;
  std::vector<std::string> files;  // as the directives spell them
};

// Scans preprocessed text. Lines starting with '#' are directives: `#line N "file"` sets
// the place of the next line; others are skipped, as are compiler directives (">>" first
// on a line) kept in the text. Commas and semicolons followed by a space are separators;
// "*>" starts a comment; a period followed by a space or the end of the text ends a
// sentence. Every word asks the vocabulary whether the compiler reserves it: only then
// does it get a keyword, so that END-OF-JOB stays a name.
Scan scan_text(const std::string& text, const Vocabulary& vocabulary);

// The place of a byte offset: file and line as the directives give them.
struct Place {
  uint32_t file = 0;
  uint32_t line = 0;
};

// The line structure of the text, for placing inserted text: maps an offset to its place.
class LineTable {
 public:
  explicit LineTable(const std::string& text);
  Place place_of(size_t offset) const;
  const std::vector<std::string>& files() const { return files_; }

 private:
  struct Row {
    size_t begin;  // offset of the line's first byte
    uint32_t file;
    uint32_t line;
  };
  std::vector<Row> rows_;
  std::vector<std::string> files_;
};

}  // namespace qb::qbcobc
