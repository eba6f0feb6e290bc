// The write-back at close of a context in update mode: the untouched text of the old file
// is copied to the output with the recorded changes merged in, and the output replaces
// the old file.
//
// Replacing: the output (a "$$$" file beside the old one) is written completely, flushed
// to the device and then renamed over the old name in one step, while the old file is
// still held open exclusively. At every moment the name holds either the old or the new
// content, and no other process can open either until both are closed.
#include <algorithm>
#include <cstring>
#include <string>

#include "ini/update.h"

namespace qb::ini {
namespace {

// The output file and what its text ends with. Whether the output ends with a blank line
// is judged from the text actually written, across pieces, so that the line break of a
// long line cut at a piece boundary is not taken for a blank line, and a line feed alone
// ends a line as a carriage return and line feed do.
struct Output {
  Reader& r;
  rt::FileHandle handle;
  bool failed = false;
  std::string tail;  // the last bytes written, at most TAIL_SIZE

  static constexpr size_t TAIL_SIZE = 4;

  void write(const void* data, uint32_t count) {
    if (count == 0) return;
    if (rt::write_file(handle, r.output_position, count, 0, data) != rt::OK) failed = true;
    r.output_position += count;
    const char* bytes = static_cast<const char*>(data);
    size_t keep = std::min<size_t>(count, TAIL_SIZE);
    tail.append(bytes + count - keep, keep);
    if (tail.size() > TAIL_SIZE) tail.erase(0, tail.size() - TAIL_SIZE);
    r.state.output_blank_flag = ends_with_blank_line() ? FLAG_YES : FLAG_NO;
  }

  // Length of the line break the output ends with: 2 for CR LF, 1 for LF, 0 for none.
  size_t final_break() const {
    if (tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "\r\n") == 0) return 2;
    return !tail.empty() && tail.back() == '\n' ? 1 : 0;
  }

  // The output is empty or its last line is an empty line.
  bool ends_with_blank_line() const {
    if (r.output_position == 0) return true;
    size_t b = final_break();
    if (b == 0) return false;
    if (r.output_position == b) return true;  // the output is one empty line
    return tail.size() > b && tail[tail.size() - b - 1] == '\n';
  }

  // Moves the output back over the line break that ends a blank line, so that the next
  // line goes before it.
  void back_over_final_break() {
    size_t b = final_break();
    r.output_position -= b;
    tail.resize(tail.size() - b);
    r.state.output_blank_flag = FLAG_NO;
  }

  void ensure_line_break() {
    if (r.output_position != 0 && final_break() == 0) write("\r\n", 2);
  }

  void ensure_blank_line() {
    if (r.state.output_blank_flag != FLAG_YES) write("\r\n", 2);
  }
};

// Copies the old file's text from *position up to end into the output.
void copy_text(Reader& r, Output& out, uint32_t* position, uint32_t end) {
  uint8_t* buffer = io_buffer(r);
  while (*position < end) {
    uint32_t piece = std::min(IO_BUFFER_SIZE, end - *position);
    uint64_t at = *position;
    if (rt::read_file(r.file.handle, &at, piece, 0, buffer) != rt::OK) {
      out.failed = true;
      return;
    }
    out.write(buffer, piece);
    *position += piece;
  }
}

void copy_body(Reader& r, Output& out, uint32_t body) {
  uint8_t field[4] = {};
  change_store_read(r, body, field, 4);
  const uint32_t length = load_be32(field, 0);
  uint8_t* buffer = io_buffer(r);
  for (uint32_t done = 0; done < length;) {
    uint32_t piece = std::min(IO_BUFFER_SIZE, length - done);
    change_store_read(r, body + 4 + done, buffer, piece);
    out.write(buffer, piece);
    done += piece;
  }
}

void write_section_line(Reader& r, Output& out, const SectionRecord& s) {
  std::string line(1, r.file.open_char);
  line.append(s.written, s.name_length);
  line += r.file.close_char;
  line += "\r\n";
  out.write(line.data(), static_cast<uint32_t>(line.size()));
}

void apply_key_changes(Reader& r, Output& out, const SectionRecord& s, uint32_t* position) {
  const uint32_t body_end = *position + s.body_length;
  uint32_t offset = s.first_key;
  uint32_t remaining = r.file.key_end / KR_HEADER_SIZE + 1;  // bound for a damaged chain
  while (offset != 0 && offset < r.file.key_end && remaining-- > 0) {
    KeyRecord k;
    read_key_record(r, offset, k);
    offset = k.next_key;
    if (k.change == 0) continue;
    copy_text(r, out, position, k.added() ? body_end : k.line_start);
    if (k.change_length != 0) {
      std::string line(k.change_length, '\0');
      change_store_read(r, k.change, line.data(), k.change_length);
      if (r.state.output_blank_flag == FLAG_YES) {
        // The line goes before the line break that ended a blank line.
        out.back_over_final_break();
      } else if (k.added()) {
        // A new key after a last line without a line break starts a line of its own.
        out.ensure_line_break();
      }
      out.write(line.data(), k.change_length);
    }
    *position = std::max(*position, k.added() ? body_end : k.line_end);
  }
  if (*position == body_end) out.ensure_blank_line();
}

void merge(Reader& r, Output& out) {
  uint32_t position = 0;
  uint32_t offset = 0;
  while (offset < r.file.section_end) {
    SectionRecord s;
    read_section_record(r, offset, s);
    offset += s.size();
    if (s.changed == 0) continue;
    if (s.created()) {
      copy_text(r, out, &position, r.file.size);
      out.ensure_blank_line();
      write_section_line(r, out, s);
    } else {
      copy_text(r, out, &position, s.body_start);
    }
    if (s.change != 0) {
      copy_body(r, out, s.change);
      out.ensure_blank_line();
      position += s.body_length;
    } else {
      apply_key_changes(r, out, s, &position);
    }
  }
  copy_text(r, out, &position, r.file.size);
}

}  // namespace

void write_back(Reader& r, Request& request) {
  select_file(r, r.state.file_count);
  r.output_position = 0;
  r.state.output_blank_flag = FLAG_YES;
  Output out{r, r.state.output_handle, false, {}};
  merge(r, out);

  const bool to_temporary = r.state.output_handle != r.file.handle;
  bool ok = !out.failed;
  if (rt::flush_file(out.handle) != rt::OK) ok = false;
  if (to_temporary) {
    char temporary[NAME_FIELD_SIZE];
    if (ok && temporary_name_for(r.file.name, temporary)) {
      ok = rt::rename_file(std::string_view(temporary, NAME_FIELD_SIZE),
                           std::string_view(r.file.name, NAME_FIELD_SIZE)) == rt::OK;
    } else {
      ok = false;
    }
    if (rt::close_file(out.handle) != rt::OK) ok = false;
    // An output that never took the old file's place holds nothing anyone can use when
    // the copy itself failed; after a failed rename it holds the new content, and stays.
    if (out.failed && temporary_name_for(r.file.name, temporary)) {
      rt::delete_file(std::string_view(temporary, NAME_FIELD_SIZE));
    }
  }
  if (rt::close_file(r.file.handle) != rt::OK) ok = false;
  // Without an old file the output was the new file itself: one that could not be written
  // whole goes, rather than being left empty or cut short.
  if (!ok && !to_temporary) rt::delete_file(std::string_view(r.file.name, NAME_FIELD_SIZE));
  r.file.handle = 0;
  r.state.output_handle = 0;
  if (!ok) request.set_status(ST_FILE_FAILED);
}

}  // namespace qb::ini
