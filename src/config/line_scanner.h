// The word scanner of the configuration reader: one section line in a 1024-column buffer,
// ended by the line-end marker, cut into blank-separated words (RESULT values may group
// blanks inside double quotation marks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qb::config {

inline constexpr size_t LINE_BUFFER_WIDTH = 1024;
inline constexpr size_t TOKEN_WIDTH = 265;
// The token length is one byte wide: a longer word keeps its first 255 characters.
inline constexpr size_t TOKEN_MAX_LENGTH = 255;
// Stored after the last significant character of each line read; every scan stops at it.
inline constexpr char LINE_END_MARKER = '\xFF';

using LineBuffer = std::array<char, LINE_BUFFER_WIDTH>;

// The column (1-based) of the last character that is neither a space nor a NUL byte;
// 0 when there is none.
size_t last_significant_column(std::span<const char> text);

// Stores the line-end marker after the line's last significant character: column 1 for a
// blank buffer, column 1024 (over the last character) when the line fills the buffer.
void mark_line_end(LineBuffer& line);

struct LineScanner {
  LineBuffer line;             // the line, marked by mark_line_end
  uint16_t scan_position = 1;  // 1-based column the scanner stands on
  std::array<char, TOKEN_WIDTH> token;
  uint8_t token_length = 0;
  bool token_cut = false;   // the word was longer than TOKEN_MAX_LENGTH and lost its end
  bool line_cut = false;    // the line may have lost its end (set by whoever reads it)
  int8_t quote_state = -1;  // -1 outside double quotation marks, +1 inside

  LineScanner() {
    line.fill(' ');
    token.fill(' ');
  }

  // The next blank-separated word, as written. Leaves scan_position on the character that
  // ended the word (a space or the line-end marker).
  void next_word();
  // next_word, converted to upper case.
  void next_keyword();
  // As next_word, but a blank inside double quotation marks does not end the word; the
  // marks stay part of it. The line end always ends the word, so a quotation mark that is
  // never closed makes the value run to the end of the line.
  void next_result_word();

  std::string_view token_text() const { return {token.data(), token_length}; }
  // The last word scanned may be incomplete: it was cut, or it runs to the end of a line
  // that may itself have been cut at column last_column.
  bool word_may_be_cut(size_t last_column) const {
    return token_cut || (line_cut && scan_position == last_column + 1);
  }
  // Exact comparison: same characters, same length.
  bool token_is(std::string_view word) const { return token_text() == word; }
  // The line as shown in messages: the text before the end marker, up to its last character
  // that is neither a space nor a NUL byte.
  std::string_view line_text() const;

 private:
  char at(size_t column) const { return line[column - 1]; }
  void scan_word(bool group_quoted_blanks);
};

}  // namespace qb::config
