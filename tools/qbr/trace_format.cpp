// Trace-file decoding: headers and values, with the position of anything malformed.
#include "trace_format.h"

#include <optional>

namespace qb::qbr {
namespace {

// Walks the bytes from the front, two at a time for values and a whole record at a time for
// headers, opening a segment at each header and appending values to the latest one. Wherever FF FF
// appears, check_header looks ahead to tell a header from a value and fills in the shape only for
// a header. Decoding stops at the first error, with the segments read so far left in the result.
struct HeaderShape {
  size_t length = 0;  // bytes of the whole record
  std::string file_name;
};

enum class HeaderCheck { header, value, cut_short };

// Looks at the two FF bytes at offset and decides whether they start a header.
HeaderCheck check_header(ConstBytes file, size_t offset, HeaderShape* shape) {
  if (offset + TH_NAME > file.size()) return HeaderCheck::value;  // a last value FF FF
  if (file[offset + TH_LENGTH_HIGH] != 0) return HeaderCheck::value;
  size_t name_end = offset + TH_NAME;
  while (name_end < file.size() && file[name_end] != TRACE_FILL_BYTE) {
    if (file[name_end] < 0x20) return HeaderCheck::value;
    ++name_end;
  }
  size_t name_length = name_end - (offset + TH_NAME);
  // No FF ended the name. Up to 100 bytes may be an unfinished header; a longer run cannot be a
  // name, so the FF FF counts as a value.
  if (name_end == file.size()) {
    return name_length <= TRACE_NAME_LIMIT ? HeaderCheck::cut_short : HeaderCheck::value;
  }
  if (name_length == 0 || name_length > TRACE_NAME_LIMIT) return HeaderCheck::value;
  // The trailer makes the record length even: a 4-byte name gives 3 + 4 + 3 = 10 bytes, a 5-byte
  // name 3 + 5 + 4 = 12.
  size_t trailer = name_length % 2 == 0 ? TH_TRAILER_EVEN : TH_TRAILER_ODD;
  for (size_t i = 0; i < trailer; ++i) {
    if (name_end + i >= file.size()) return HeaderCheck::cut_short;
    if (file[name_end + i] != TRACE_FILL_BYTE) return HeaderCheck::value;
  }
  shape->length = TH_NAME + name_length + trailer;
  shape->file_name.assign(reinterpret_cast<const char*>(file.data() + offset + TH_NAME),
                          name_length);
  return HeaderCheck::header;
}

std::string at(size_t offset, const std::string& what) {
  return "offset " + std::to_string(offset) + ": " + what;
}

}  // namespace

TraceContents decode_trace(ConstBytes file) {
  TraceContents contents;
  if (file.empty()) {
    contents.error = "the file is empty (0 bytes)";
    return contents;
  }
  size_t offset = 0;
  while (offset < file.size()) {
    if (file.size() - offset < TRACE_VALUE_SIZE) {
      contents.error = at(offset, "1 byte left over, a value takes 2");
      return contents;
    }
    if (file[offset] == TRACE_FILL_BYTE && file[offset + 1] == TRACE_FILL_BYTE) {
      HeaderShape shape;
      switch (check_header(file, offset, &shape)) {
        case HeaderCheck::header:
          contents.segments.push_back({offset, std::move(shape.file_name), {}});
          offset += shape.length;
          // Continues the while loop, not the switch, so the bytes after the record are examined
          // afresh and may form another header.
          continue;
        case HeaderCheck::cut_short:
          contents.error = at(offset, "header record is cut short by the end of the file");
          return contents;
        // Leaves only the switch; the FF FF is then stored below as the value 65535, which is the
        // same in either byte order.
        case HeaderCheck::value:
          break;
      }
    }
    if (contents.segments.empty()) {
      contents.error = at(offset, "the file does not start with a header record");
      return contents;
    }
    contents.segments.back().values.push_back(load_native16(file, offset));
    offset += TRACE_VALUE_SIZE;
  }
  return contents;
}

}  // namespace qb::qbr
