// COBOL scanner over `cobc -E` output: tokens with byte ranges and the user's places.
#include "scanner.h"

#include <algorithm>
#include <cctype>

namespace qb::qbcobc {

namespace {

// Splits preprocessed COBOL into tokens and maps byte offsets back to the user's files and lines.
// Both scan_text and LineTable go through walk_lines, which takes in the #line directives and
// hands on the other lines with their place. Files are numbered in order of first appearance, so
// the same text gives the same numbers in both. Tokens carry byte ranges in the unchanged text,
// which is what lets text be inserted at their offsets later.
bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string to_upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A linear search that adds the name when it is new, so a file returned to after a copybook gets
// its old index back.
uint32_t file_index(std::vector<std::string>& files, const std::string& name) {
  auto it = std::find(files.begin(), files.end(), name);
  if (it != files.end()) return static_cast<uint32_t>(it - files.begin());
  files.push_back(name);
  return static_cast<uint32_t>(files.size() - 1);
}

// The end of the quoted literal whose opening quote is at `open`: just past the closing
// quote, a doubled quote standing for one inside it; an unclosed literal runs to `end`.
size_t literal_end(const std::string& text, size_t open, size_t end) {
  const char quote = text[open];
  size_t j = open + 1;
  while (j < end) {
    if (text[j] == quote) {
      // With 'IT''S' the quote after IT is followed by another, so both are skipped and the
      // literal ends at the last quote.
      if (j + 1 < end && text[j + 1] == quote) {
        j += 2;
        continue;
      }
      break;
    }
    ++j;
  }
  return j < end ? j + 1 : end;
}

// Reads `#line N "file"`; returns false for any other directive.
bool parse_line_directive(const std::string& line, uint32_t* number, std::string* file) {
  size_t i = 1;
  while (i < line.size() && line[i] == ' ') ++i;
  if (line.compare(i, 4, "line") == 0) i += 4;
  while (i < line.size() && line[i] == ' ') ++i;
  size_t digits = i;
  uint32_t n = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    n = n * 10 + static_cast<uint32_t>(line[i] - '0');
    ++i;
  }
  if (i == digits) return false;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '"') return false;
  // cobc writes the name as it is, quotes in it included: it runs to the last quote.
  size_t close = line.rfind('"');
  if (close == std::string::npos || close <= i) return false;
  *number = n;
  *file = line.substr(i + 1, close - i - 1);
  return true;
}

// Walks the text line by line, calling visit(line_begin, line_end, file, line) for every
// line that is not a directive.
template <typename Visit>
void walk_lines(const std::string& text, std::vector<std::string>& files, Visit visit) {
  // The empty name takes index 0 and stands for text before the first directive.
  uint32_t file = file_index(files, "");
  uint32_t line = 1;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    if (text[pos] == '#') {
      uint32_t n = 0;
      std::string name;
      if (parse_line_directive(text.substr(pos, end - pos), &n, &name)) {
        file = file_index(files, name);
        line = n;
      }
    } else {
      visit(pos, end, file, line);
      ++line;
    }
    // Steps over the newline; on a last line without one this passes the end of the text and stops
    // the loop.
    pos = end + 1;
  }
}

}  // namespace

Scan scan_text(const std::string& text, const Vocabulary& vocabulary) {
  Scan scan;
  walk_lines(text, scan.files, [&](size_t begin, size_t end, uint32_t file, uint32_t line) {
    size_t i = begin;
    size_t first = begin;
    while (first < end && is_space(text[first])) ++first;
    // A compiler directive line gives no tokens, though walk_lines still counts it.
    if (text.compare(first, 2, ">>") == 0) return;
    auto add = [&](TokenKind kind, size_t b, size_t e) {
      std::string t = text.substr(b, e - b);
      std::string keyword;
      // Only words are upper-cased and looked up; a literal keeps its case and has an empty
      // keyword.
      if (kind == TokenKind::WORD) {
        t = to_upper(t);
        keyword = vocabulary.keyword(t);
      }
      scan.tokens.push_back(Token{kind, t, std::move(keyword), b, e, file, line});
    };
    while (i < end) {
      char c = text[i];
      if (is_space(c)) {
        ++i;
        continue;
      }
      // Before a space or the line's end these are mere separators and give no token.
      if ((c == ',' || c == ';') && (i + 1 >= end || is_space(text[i + 1]))) {
        ++i;
        continue;
      }
      // The rest of the line is a comment. Literals are consumed whole below, so a *> inside one
      // does not get here.
      if (c == '*' && i + 1 < end && text[i + 1] == '>') break;
      if (c == '"' || c == '\'') {
        size_t e = literal_end(text, i, end);
        add(TokenKind::LITERAL, i, e);
        i = e;
        continue;
      }
      if (is_word_char(c)) {
        size_t j = i;
        while (j < end && is_word_char(text[j])) ++j;
        // A prefixed literal: X"..", N"..", Z"..", NX"..", B"..".
        if (j < end && (text[j] == '"' || text[j] == '\'') && j - i <= 2) {
          size_t e = literal_end(text, j, end);
          add(TokenKind::LITERAL, i, e);
          i = e;
          continue;
        }
        // A decimal number: digits, a point or comma, digits.
        bool digits =
            std::all_of(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(j),
                        [](char d) { return std::isdigit(static_cast<unsigned char>(d)); });
        // The digit after the point decides: "12.5" is one literal, while "12." at the end of a
        // sentence gives the word 12 and a period.
        if (digits && j + 1 < end && (text[j] == '.' || text[j] == ',') &&
            std::isdigit(static_cast<unsigned char>(text[j + 1]))) {
          j += 1;
          while (j < end && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
          add(TokenKind::LITERAL, i, j);
          i = j;
          continue;
        }
        add(TokenKind::WORD, i, j);
        i = j;
        continue;
      }
      if (c == '.') {
        // Only a point before a space or the line's end closes a sentence.
        if (i + 1 >= end || is_space(text[i + 1])) {
          add(TokenKind::PERIOD, i, i + 1);
          ++i;
          continue;
        }
        // A number without leading digits, such as .5.
        if (std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
          size_t j = i + 1;
          while (j < end && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
          add(TokenKind::LITERAL, i, j);
          i = j;
          continue;
        }
      }
      // Whatever is left is punctuation, one character long unless it starts a two-character
      // operator. len is at least 1, so the loop always advances.
      size_t len = 1;
      if (i + 1 < end) {
        std::string two = text.substr(i, 2);
        if (two == "<=" || two == ">=" || two == "<>" || two == "**" || two == "==") len = 2;
      }
      add(TokenKind::PUNCT, i, i + len);
      i += len;
    }
  });
  return scan;
}

// Rows come in rising order of begin, which the binary search in place_of needs. Directive lines
// get no row.
LineTable::LineTable(const std::string& text) {
  walk_lines(text, files_, [&](size_t begin, size_t, uint32_t file, uint32_t line) {
    rows_.push_back(Row{begin, file, line});
  });
}

Place LineTable::place_of(size_t offset) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), offset,
                             [](size_t o, const Row& r) { return o < r.begin; });
  if (it == rows_.begin()) return Place{0, 1};
  --it;
  return Place{it->file, it->line};
}

}  // namespace qb::qbcobc
