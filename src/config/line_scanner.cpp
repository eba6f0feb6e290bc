// Word scanning over one marked section line.
#include "config/line_scanner.h"

#include <algorithm>
#include <cstring>

#include "runtime/services.h"

namespace qb::config {

size_t last_significant_column(std::span<const char> text) {
  for (size_t column = text.size(); column > 0; --column) {
    char c = text[column - 1];
    if (c != ' ' && c != '\0') return column;
  }
  return 0;
}

void mark_line_end(LineBuffer& line) {
  size_t n = last_significant_column(line);
  size_t marker_column = std::min(n + 1, LINE_BUFFER_WIDTH);
  line[marker_column - 1] = LINE_END_MARKER;
}

void LineScanner::scan_word(bool group_quoted_blanks) {
  // The marker bounds every scan: mark_line_end always places one within the buffer, and
  // neither loop steps over it. The column checks guard a buffer that was never marked.
  while (scan_position <= LINE_BUFFER_WIDTH && at(scan_position) == ' ') ++scan_position;
  size_t start = scan_position;
  quote_state = -1;
  while (scan_position <= LINE_BUFFER_WIDTH) {
    char c = at(scan_position);
    if (c == LINE_END_MARKER) break;
    if (c == ' ' && !(group_quoted_blanks && quote_state > 0)) break;
    if (group_quoted_blanks && c == '"') quote_state = static_cast<int8_t>(-quote_state);
    ++scan_position;
  }
  token_cut = scan_position - start > TOKEN_MAX_LENGTH;
  size_t length = std::min<size_t>(scan_position - start, TOKEN_MAX_LENGTH);
  token_length = static_cast<uint8_t>(length);
  if (length != 0) std::memcpy(token.data(), line.data() + start - 1, length);
}

void LineScanner::next_word() { scan_word(false); }

void LineScanner::next_keyword() {
  next_word();
  if (token_length != 0) qb::rt::to_upper(token.data(), token_length);
}

void LineScanner::next_result_word() { scan_word(true); }

std::string_view LineScanner::line_text() const {
  // The marker is the last significant character of a marked line. A byte of the same value
  // earlier in the line (a Latin-1 letter) ends the scans but is still part of the line shown.
  size_t end = last_significant_column(line);
  if (end > 0 && line[end - 1] == LINE_END_MARKER) --end;
  return {line.data(), last_significant_column({line.data(), end})};
}

}  // namespace qb::config
