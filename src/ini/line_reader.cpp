// The line reader: cuts a file into lines through the context's I/O buffer, skips empty,
// blank and comment lines, applies the two directives and parses section and key lines.
#include <algorithm>
#include <cstring>

#include "ini/reader.h"

namespace qb::ini {
namespace {

constexpr uint8_t LINE_FEED = 10;
constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint8_t END_OF_TEXT = 26;
constexpr char BLANK = ' ';
constexpr char BACKSLASH = '\\';

// Bytes of a line kept while it is collected: one more than the line buffer keeps, so
// that a carriage return just past the 256th character can still be dropped.
constexpr uint16_t COLLECT_CAPACITY = LINE_CAPACITY + 1;

// Character in column col (1-based) of the delivered line. Column length + 1 holds the
// appended comment character; columns past it read as 0, which matches nothing.
char column(const Reader& r, uint32_t col) {
  return col >= 1 && col <= uint32_t{r.line_length} + 1 ? r.line[col - 1] : '\0';
}

uint16_t first_non_blank(const Reader& r) {
  uint16_t col = 1;
  while (col <= r.line_length && r.line[col - 1] == BLANK) ++col;
  return col;
}

// Copies count bytes at the read position into the I/O buffer from the block read ahead,
// reading the next block when they are not all in it. False when that read fails: the
// caller then reads them itself, as it would without reading ahead.
bool fill_from_ahead(Reader& r, uint32_t count) {
  constexpr uint32_t AHEAD_SIZE = 64 * IO_BUFFER_SIZE;
  uint64_t position = r.read_position;
  if (position < r.ahead_start || position + count > r.ahead_start + r.ahead_count) {
    r.ahead.resize(AHEAD_SIZE);
    uint32_t wanted =
        static_cast<uint32_t>(std::min<uint64_t>(AHEAD_SIZE, uint64_t{r.file.size} - position));
    if (wanted < count) return false;
    uint64_t offset = position;
    r.ahead_count = 0;
    if (rt::read_file(r.file.handle, &offset, wanted, 0, r.ahead.data()) != rt::OK) return false;
    r.ahead_start = position;
    r.ahead_count = wanted;
  }
  std::memcpy(io_buffer(r), r.ahead.data() + (position - r.ahead_start), count);
  return true;
}

// Reads from the read position into the I/O buffer: a buffer's worth, or only `wanted`
// bytes when the caller knows how long the line it is after is (0: a buffer's worth).
// Reading less changes nothing a caller sees: a line that goes on past the bytes read is
// completed by the next refill, as one crossing the end of a full buffer is.
bool refill(Reader& r, uint32_t wanted = 0) {
  ContextState& s = r.state;
  s.buffer_offset = static_cast<uint32_t>(r.read_position);
  s.buffer_position = 1;
  s.buffer_count = 0;
  if (r.read_position >= r.file.size) {
    r.end_of_file = true;
    return false;
  }
  uint32_t limit = wanted == 0 ? IO_BUFFER_SIZE : std::min(wanted, IO_BUFFER_SIZE);
  uint32_t count =
      static_cast<uint32_t>(std::min<uint64_t>(limit, uint64_t{r.file.size} - r.read_position));
  if (r.reading_ahead && fill_from_ahead(r, count)) {
    r.read_position += count;
    s.buffer_count = count;
    return true;
  }
  uint64_t offset = r.read_position;
  if (rt::read_file(r.file.handle, &offset, count, 0, io_buffer(r)) != rt::OK) {
    // A failed read is taken as the end of the file at this position: nothing unread is
    // delivered, and the file size stays as it was so that a write-back still sees it all.
    r.end_of_file = true;
    return false;
  }
  r.read_position += count;
  s.buffer_count = count;
  return true;
}

// Finishes a collected line: drops one carriage return at its end, cuts it to the line
// buffer and appends the comment character. True when the line is to be delivered.
bool finish_line(Reader& r, uint32_t collected, uint32_t total, bool ends_in_cr) {
  if (ends_in_cr) {
    --total;
    collected = std::min(collected, total);
  }
  r.line_length = static_cast<uint16_t>(std::min<uint32_t>(collected, LINE_CAPACITY));
  r.line[r.line_length] = r.chars.comment;
  if (r.line_length == 0) return false;
  return r.line[first_non_blank(r) - 1] != r.chars.comment;
}

}  // namespace

void position_reader(Reader& r, uint32_t offset, uint32_t expected_length) {
  r.read_position = offset;
  refill(r, expected_length);
  r.state.buffer_position = 1;
}

bool read_line(Reader& r) {
  ContextState& s = r.state;
  uint8_t* buffer = io_buffer(r);
  uint32_t collected = 0;  // bytes kept in the line buffer
  uint32_t total = 0;      // bytes of the line, kept or not
  bool ends_in_cr = false;
  r.read_began = s.buffer_offset + s.buffer_position - 1;
  s.line_start = r.read_began;
  for (;;) {
    uint32_t position = s.buffer_offset + s.buffer_position - 1;
    if (s.buffer_position > s.buffer_count || position >= r.file.size) {
      if (position >= r.file.size || !refill(r)) {
        r.end_of_file = true;
        if (total > 0 && !r.file.ends_at_mark) {
          s.line_end = std::min(position, r.file.size);
          if (finish_line(r, collected, total, ends_in_cr)) {
            r.end_of_file = false;
            r.have_line = true;
            return true;
          }
        }
        r.line_length = 0;
        r.line[0] = r.chars.comment;
        r.have_line = false;
        return false;
      }
      continue;
    }
    // The ordinary bytes up to the next line feed or end-of-text mark, in one piece.
    const uint8_t* start = buffer + s.buffer_position - 1;
    uint32_t available = static_cast<uint32_t>(std::min<uint64_t>(
        s.buffer_count - (s.buffer_position - 1u), uint64_t{r.file.size} - position));
    const void* line_feed = std::memchr(start, LINE_FEED, available);
    uint32_t run = line_feed != nullptr
                       ? static_cast<uint32_t>(static_cast<const uint8_t*>(line_feed) - start)
                       : available;
    if (const void* mark = std::memchr(start, END_OF_TEXT, run); mark != nullptr) {
      run = static_cast<uint32_t>(static_cast<const uint8_t*>(mark) - start);
    }
    if (run > 0) {
      // The line buffer has room for LINE_CAPACITY characters and the terminator; the
      // extra byte is kept in the terminator's place until the line is finished.
      uint32_t kept = std::min<uint32_t>(run, COLLECT_CAPACITY - collected);
      std::memcpy(r.line + collected, start, kept);
      collected += kept;
      total += run;
      ends_in_cr = start[run - 1] == CARRIAGE_RETURN;
      s.buffer_position = static_cast<uint16_t>(s.buffer_position + run);
      continue;
    }
    uint8_t byte = buffer[s.buffer_position - 1];
    ++s.buffer_position;
    if (byte == END_OF_TEXT) {
      // The file ends here; whatever was collected of this line is dropped.
      r.file.size = position;
      r.file.ends_at_mark = true;
      r.end_of_file = true;
      r.line_length = 0;
      r.line[0] = r.chars.comment;
      r.have_line = false;
      return false;
    }
    if (byte == LINE_FEED) {
      s.line_end = position + 1;
      if (finish_line(r, collected, total, ends_in_cr)) {
        r.have_line = true;
        return true;
      }
      collected = total = 0;
      ends_in_cr = false;
      s.line_start = position + 1;
      continue;
    }
  }
}

uint16_t skip_blanks(Reader& r) {
  r.state.scan_position = first_non_blank(r);
  return r.state.scan_position;
}

bool is_section_line(Reader& r) {
  if (!r.have_line) return false;
  uint16_t col = skip_blanks(r);
  return col <= r.line_length && r.line[col - 1] == r.chars.open;
}

bool line_begins_with(const Reader& r, std::string_view word) {
  return r.line_length >= word.size() && std::memcmp(r.line, word.data(), word.size()) == 0;
}

void apply_tag_indicator(Reader& r) {
  bool taken = column(r, 17) == ';' || (column(r, 15) == BLANK && column(r, 16) != BLANK &&
                                        column(r, 16) != '\0' && column(r, 17) == BLANK);
  if (!taken) return;
  r.chars.open = column(r, 16);
  r.chars.close = r.line_length > 17 ? column(r, 18) : ';';
}

void apply_comment_indicator(Reader& r) {
  char candidate = column(r, 20);
  if (column(r, 19) != BLANK || candidate == BLANK || candidate == '\0') return;
  if (candidate == r.chars.open) return;
  if (r.chars.close != ';' && candidate == r.chars.close) return;
  if (r.chars.close == ';') r.chars.close = candidate;
  r.chars.comment = candidate;
}

uint16_t extract_section_name(Reader& r, char* out) {
  uint16_t length = 0;
  uint32_t col = uint32_t{first_non_blank(r)} + 1;
  uint32_t end = uint32_t{r.line_length} + 1;  // the appended comment character
  while (col < end && length < MAX_NAME) {
    char c = r.line[col - 1];
    if (c == r.chars.close || c == r.chars.comment) break;
    if (c == BACKSLASH) {
      // Takes the next character literally; with none left on the line (or at the last
      // columns of the buffer) the backslash stands for a blank.
      if (col >= 255 || col + 1 >= end) {
        out[length++] = BLANK;
        ++col;
        continue;
      }
      out[length++] = r.line[col];
      col += 2;
      continue;
    }
    out[length++] = c;
    ++col;
  }
  return length;
}

bool parse_key_line(Reader& r, uint16_t* first_column, uint16_t* name_length) {
  uint16_t first = skip_blanks(r);
  for (uint32_t col = first; col <= r.line_length; ++col) {
    char c = r.line[col - 1];
    if (c == r.chars.comment) return false;
    if (c == '=') {
      *first_column = first;
      *name_length = static_cast<uint16_t>(col - first);
      return true;
    }
  }
  return false;
}

std::string_view line_value(Reader& r) {
  uint32_t col = skip_blanks(r);
  while (col <= r.line_length && r.line[col - 1] != '=') ++col;
  if (col > r.line_length) return {};
  uint32_t begin = col + 1;  // column after "="
  uint32_t end = begin;
  while (end <= r.line_length && r.line[end - 1] != r.chars.comment) ++end;
  return {r.line + begin - 1, end - begin};
}

uint16_t line_text(Reader& r, char* out) {
  uint16_t length = 0;
  uint32_t end = uint32_t{r.line_length} + 1;
  uint32_t col = 1;
  uint16_t first = first_non_blank(r);
  bool escaped = false;  // the previous character was a backslash that escapes
  if (first < end && r.line[first - 1] == BACKSLASH) {
    col = uint32_t{first} + 1;
    escaped = true;
  }
  while (col < end) {
    char c = r.line[col - 1];
    if (c == r.chars.comment) {
      if (!escaped) break;
      out[length++] = c;
      escaped = false;
      ++col;
      continue;
    }
    if (escaped) {
      escaped = false;
      continue;  // re-examine c without the escape
    }
    if (c == BACKSLASH && col + 1 < end && r.line[col] == r.chars.comment) {
      escaped = true;  // drop the backslash; the comment character is text
      ++col;
      continue;
    }
    out[length++] = c;
    ++col;
  }
  return length;
}

}  // namespace qb::ini
