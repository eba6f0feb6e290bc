// Opening the update file and recording changes: section bodies replaced or appended to
// and keys set or removed go to the change store and the indexes; the file itself is
// untouched until the write-back.
#include "ini/update.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qb::ini {
namespace {

constexpr uint16_t MAX_ARRAY_LINE = LINE_CAPACITY - 2;  // room for the line's CR LF

std::string_view name_view(const char* name) { return {name, NAME_FIELD_SIZE}; }

// The update functions work on the last file of a context in update mode.
bool select_update_file(Reader& r, Request& request) {
  if (r.state.open_mode != MODE_UPDATE || r.state.file_count == 0) {
    request.set_status(ST_NOT_FOUND);
    return false;
  }
  select_file(r, r.state.file_count);
  return true;
}

// The caller's section name as given: upper-cased when the case option says so, for the
// lookup, and as written for a section record that an update creates.
struct GivenName {
  char written[MAX_NAME] = {};
  uint16_t length = 0;
};

GivenName given_name(const char* text, uint16_t length) {
  GivenName g;
  if (text == nullptr) return g;
  g.length = std::min<uint16_t>(length, static_cast<uint16_t>(MAX_NAME));
  std::memcpy(g.written, text, g.length);
  return g;
}

void prepare_update_section(Reader& r, const Request& request, const char* tag, GivenName* out) {
  *out = given_name(tag, request.get16(INI_TAG_LENGTH));
  Request cut = request;
  cut.set16(INI_TAG_LENGTH, out->length);
  prepare_section_name(r, cut, tag);
}

// Appends a section record created by an update; r.section holds it afterwards.
void create_section(Reader& r, const GivenName& name, uint32_t first_key, uint32_t change) {
  SectionRecord& s = r.section;
  s = SectionRecord{};
  s.offset = r.file.section_end;
  s.body_start = CREATED_BODY_START;
  s.first_key = first_key;
  s.change = change;
  s.changed = 1;
  s.comment_char = r.chars.comment;
  s.name_length = name.length;
  std::memcpy(s.written, name.written, name.length);
  std::memcpy(s.upper, name.written, name.length);
  if (name.length > 0) rt::to_upper(s.upper, name.length);
  write_section_record(r, s);
  r.file.section_end += s.size();
}

// Adds a key record at the key-index end, linked after the record at last_offset (0:
// none); r.key holds it afterwards.
void add_key(Reader& r, const char* name, uint16_t length, uint32_t last_offset) {
  length = std::min<uint16_t>(length, static_cast<uint16_t>(MAX_NAME));
  const uint32_t offset = r.file.key_end;
  if (last_offset != 0) {
    KeyRecord last;
    read_key_record(r, last_offset, last);
    last.next_key = offset;
    write_key_record(r, last);
  }
  KeyRecord& k = r.key;
  k = KeyRecord{};
  k.offset = offset;
  k.name_length = length;
  if (name != nullptr && length > 0) std::memcpy(k.written, name, length);
  std::memcpy(k.upper, k.written, length);
  if (length > 0) rt::to_upper(k.upper, length);
  write_key_record(r, k);
  r.file.key_end += k.size();
}

// Gives r.key its new line: its name as written, "=", the value, CR LF; an empty value
// removes the key.
void set_new_line(Reader& r, std::string_view value) {
  r.key.change = r.state.change_store_end;
  if (value.empty()) {
    r.key.change_length = 0;
    write_key_record(r, r.key);
    return;
  }
  std::string line(r.key.written, r.key.name_length);
  line += '=';
  line += value;
  line += "\r\n";
  r.key.change_length = static_cast<uint32_t>(line.size());
  write_key_record(r, r.key);
  change_store_write(r, r.state.change_store_end, line.data(), r.key.change_length);
  r.state.change_store_end += r.key.change_length;
}

// Marks the section found changed. When keys are to be added to a section without keys,
// its first key becomes where the next key record will go (only then: a chain must never
// start at a record that another section's key will take).
void mark_changed(Reader& r, bool keys_follow) {
  r.section.changed = 1;
  if (r.section.first_key == 0 && keys_follow) r.section.first_key = r.file.key_end;
  write_section_record(r, r.section);
}

// Sets one key of the section in r.section (found or just created).
void set_one_key(Reader& r, const char* name, uint16_t length, bool case_sensitive,
                 std::string_view value, bool look_up) {
  uint32_t last = 0;
  if (look_up) {
    prepare_key_name(r, name, std::min<uint16_t>(length, static_cast<uint16_t>(MAX_NAME)),
                     case_sensitive);
    if (find_key(r, r.section.first_key, case_sensitive, true, &last)) {
      set_new_line(r, value);
      return;
    }
  } else {
    last = r.key.offset;  // the key added just before, in a created section
  }
  add_key(r, name, length, last);
  set_new_line(r, value);
}

// Appends the lines of the line array to the change store; returns the bytes written.
uint32_t write_lines(Reader& r, const Request& request, const char* item) {
  const uint32_t count = request.get32(INI_LIST_COUNT);
  const uint16_t width = request.get16(INI_TEXT_LENGTH);
  if (item == nullptr) return 0;
  uint32_t written = 0;
  for (uint32_t n = 0; n < count; ++n) {
    const char* text = item + size_t{n} * width;
    uint16_t length = width;
    while (length > 0 && text[length - 1] == ' ') --length;
    // A line the reader could not read back whole is cut to what it can.
    length = std::min(length, MAX_ARRAY_LINE);
    char line[LINE_CAPACITY];
    std::memcpy(line, text, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    change_store_write(r, r.state.change_store_end, line, length + 2u);
    r.state.change_store_end += length + 2u;
    written += length + 2u;
  }
  return written;
}

uint32_t load_length(Reader& r, uint32_t offset) {
  uint8_t field[4] = {};
  change_store_read(r, offset, field, 4);
  return load_be32(field, 0);
}

void store_length(Reader& r, uint32_t offset, uint32_t length) {
  uint8_t field[4];
  store_be32(field, 0, length);
  change_store_write(r, offset, field, 4);
}

// Starts a body at the change-store end: reserves its length field.
uint32_t begin_body(Reader& r) {
  uint32_t offset = r.state.change_store_end;
  store_length(r, offset, 0);
  r.state.change_store_end += 4;
  return offset;
}

void write_new_body(Reader& r, const Request& request, const char* item, uint32_t body) {
  uint32_t length = write_lines(r, request, item);
  store_length(r, body, length);
}

}  // namespace

void change_store_write(Reader& r, uint32_t offset, const void* data, uint32_t length) {
  if (length > 0) rt::write_vfile(r.state.change_store, offset, length, data);
}

void change_store_read(Reader& r, uint32_t offset, void* data, uint32_t length) {
  if (length > 0) rt::read_vfile(r.state.change_store, offset, length, data);
}

bool temporary_name_for(const char* expanded, char* temporary_out) {
  uint8_t block[rt::SJ_BLOCK_SIZE] = {};
  store_be16(block, rt::SJ_LENGTH, rt::SJ_BLOCK_SIZE);
  store_be16(block, rt::SJ_SPLIT_BUFFER_LENGTH, NAME_FIELD_SIZE);
  store_be16(block, rt::SJ_JOIN_BUFFER_LENGTH, NAME_FIELD_SIZE);
  if (rt::split_filename(block, expanded) != rt::OK) return false;
  static const char EXTENSION[] = "$$$";
  store_be16(block, rt::SJ_EXT_OFFSET, 1);
  store_be16(block, rt::SJ_EXT_LENGTH, 3);
  std::memset(temporary_out, ' ', NAME_FIELD_SIZE);
  return rt::join_filename(block, temporary_out, expanded, expanded, EXTENSION) == rt::OK;
}

uint16_t open_update_file(Reader& r, const char* name, uint16_t file_number) {
  char expanded[NAME_FIELD_SIZE];
  const bool exists = locate_ini_file(name, expanded);
  rt::FileHandle handle = 0;
  rt::FileHandle output = 0;
  if (exists) {
    rt::Status status =
        rt::open_file(name_view(expanded), rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle);
    if (status == rt::FILE_IN_USE) return ST_IN_USE;
    if (status != rt::OK) return ST_NOT_FOUND;
    // Only a regular file can be read and written back in place of itself.
    if (!rt::is_regular_file(handle)) {
      rt::close_file(handle);
      return ST_NOT_FOUND;
    }
    if (!temporary_name_for(expanded, r.temporary_name) ||
        rt::create_file(name_view(r.temporary_name), rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0,
                        &output) != rt::OK) {
      rt::close_file(handle);
      return ST_NOT_FOUND;
    }
  } else {
    rt::Status status =
        rt::create_file(name_view(expanded), rt::ACCESS_READ_WRITE, rt::DENY_ALL, 0, &handle);
    if (status == rt::FILE_IN_USE) return ST_IN_USE;
    if (status != rt::OK) return ST_NOT_FOUND;
    // Something other than a file may have taken the name since it was looked for.
    if (!rt::is_regular_file(handle)) {
      rt::close_file(handle);
      return ST_NOT_FOUND;
    }
    output = handle;
  }
  r.state.output_handle = output;
  r.state.output_blank_flag = FLAG_YES;
  r.output_position = 0;
  begin_new_file(r, file_number, expanded, handle);
  index_file(r);
  rt::open_vfile(&r.state.change_store);
  r.state.change_store_end = 1;
  save_file_entry(r);
  r.state.open_mode = MODE_UPDATE;
  return ST_DONE;
}

void close_update_resources(Reader& r) {
  if (r.state.open_mode != MODE_UPDATE) return;
  rt::close_vfile(r.state.change_store);
  r.state.change_store = 0;
  r.state.open_mode = MODE_READ;
}

void set_key(Reader& r, Request& request, const char* tag, const char* item, const char* value) {
  if (!select_update_file(r, request)) return;
  GivenName section_name;
  prepare_update_section(r, request, tag, &section_name);
  const bool case_sensitive = request.case_sensitive();
  uint16_t key_length = item == nullptr ? 0 : request.get16(INI_KEY_LENGTH);
  uint16_t value_length = value == nullptr ? 0 : request.get16(INI_TEXT_LENGTH);
  while (value_length > 0 && value[value_length - 1] == ' ') --value_length;
  std::string_view new_value(value, value_length);

  if (find_section(r, case_sensitive, true)) {
    mark_changed(r, true);
    set_one_key(r, item, key_length, case_sensitive, new_value, true);
  } else {
    create_section(r, section_name, r.file.key_end, 0);
    r.key = KeyRecord{};  // the first key of the new section follows no other
    set_one_key(r, item, key_length, case_sensitive, new_value, false);
  }
}

void set_keys(Reader& r, Request& request, const char* tag, const char* item, const char* value) {
  if (!select_update_file(r, request)) return;
  GivenName section_name;
  prepare_update_section(r, request, tag, &section_name);
  const bool case_sensitive = request.case_sensitive();
  const uint32_t count = item == nullptr || value == nullptr ? 0 : request.get32(INI_LIST_COUNT);
  const uint16_t key_size = request.get16(INI_KEY_LENGTH);
  const uint16_t text_size = request.get16(INI_TEXT_LENGTH);

  const bool found = find_section(r, case_sensitive, true);
  if (found) {
    mark_changed(r, count > 0);
  } else {
    // Without keys to add, the new section's chain stays empty rather than starting where
    // another section's next key will go.
    create_section(r, section_name, count > 0 ? r.file.key_end : 0, 0);
    r.key = KeyRecord{};
  }
  uint16_t last_length = 0;
  for (uint32_t n = 0; n < count; ++n) {
    const char* key_entry = item + size_t{n} * (size_t{key_size} + 2);
    const char* value_entry = value + size_t{n} * (size_t{text_size} + 2);
    uint16_t length = std::min(load_native16(as_bytes(key_entry, 2), 0), key_size);
    uint16_t value_length = std::min(load_native16(as_bytes(value_entry, 2), 0), text_size);
    last_length = length;
    set_one_key(r, key_entry + 2, length, case_sensitive,
                std::string_view(value_entry + 2, value_length), found);
  }
  request.set16(INI_KEY_LENGTH, last_length);
}

void replace_body(Reader& r, Request& request, const char* tag, const char* item) {
  if (!select_update_file(r, request)) return;
  GivenName section_name;
  prepare_update_section(r, request, tag, &section_name);
  const uint32_t body = r.state.change_store_end;
  if (find_section(r, request.case_sensitive(), true)) {
    r.section.changed = 1;
    r.section.change = body;
    write_section_record(r, r.section);
  } else {
    create_section(r, section_name, 0, body);
  }
  begin_body(r);
  write_new_body(r, request, item, body);
}

void append_body(Reader& r, Request& request, const char* tag, const char* item) {
  if (!select_update_file(r, request)) return;
  GivenName section_name;
  prepare_update_section(r, request, tag, &section_name);
  if (!find_section(r, request.case_sensitive(), true)) {
    const uint32_t body = r.state.change_store_end;
    create_section(r, section_name, 0, body);
    begin_body(r);
    write_new_body(r, request, item, body);
    return;
  }
  uint32_t body = 0;
  uint32_t length = 0;
  if (r.section.change != 0) {
    body = r.section.change;
    length = load_length(r, body);
    if (uint64_t{body} + 4 + length != r.state.change_store_end) {
      // Another change was stored after this body: move the body to the end first.
      const uint32_t moved = begin_body(r);
      uint8_t* buffer = io_buffer(r);
      for (uint32_t done = 0; done < length;) {
        uint32_t piece = std::min(IO_BUFFER_SIZE, length - done);
        change_store_read(r, body + 4 + done, buffer, piece);
        change_store_write(r, r.state.change_store_end, buffer, piece);
        r.state.change_store_end += piece;
        done += piece;
      }
      body = moved;
      r.section.change = body;
      write_section_record(r, r.section);
    }
  } else {
    r.section.changed = 1;
    body = begin_body(r);
    r.section.change = body;
    write_section_record(r, r.section);
    // The old body, comments and blank lines included, comes first.
    if (!r.section.created()) {
      uint8_t* buffer = io_buffer(r);
      uint8_t last_byte = '\n';
      for (uint32_t done = 0; done < r.section.body_length;) {
        uint32_t piece = std::min(IO_BUFFER_SIZE, r.section.body_length - done);
        uint64_t at = uint64_t{r.section.body_start} + done;
        if (rt::read_file(r.file.handle, &at, piece, 0, buffer) != rt::OK) break;
        change_store_write(r, r.state.change_store_end, buffer, piece);
        r.state.change_store_end += piece;
        done += piece;
        last_byte = buffer[piece - 1];
      }
      // The last section of a file may end without a line break: the appended lines
      // start on a line of their own rather than running on from its last line.
      if (last_byte != '\n') {
        change_store_write(r, r.state.change_store_end, "\r\n", 2);
        r.state.change_store_end += 2;
      }
      // The I/O buffer no longer holds what the reading position says.
      r.state.buffer_count = 0;
      r.state.buffer_position = 1;
      r.read_position = r.state.buffer_offset;
    }
    length = r.state.change_store_end - body - 4;
  }
  length += write_lines(r, request, item);
  store_length(r, body, length);
}

}  // namespace qb::ini
