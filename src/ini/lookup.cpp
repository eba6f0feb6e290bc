// The reading functions: lines of a section, a section into a list, values of keys, and
// the enumeration of keys and section names, over the files of a context in search order.
#include <algorithm>
#include <cstring>

#include "ini/reader.h"

namespace qb::ini {
namespace {

// Copies text into a receiving area of the size the caller stated in field, sets the
// field to the number of characters returned and writes only those.
void return_text(Request& request, Field size_field, char* area, const char* text, size_t length) {
  uint16_t size = request.get16(size_field);
  uint16_t returned = static_cast<uint16_t>(std::min<size_t>(length, size));
  request.set16(size_field, returned);
  if (area != nullptr && returned > 0) std::memcpy(area, text, returned);
}

void return_line(Reader& r, Request& request, char* item) {
  char text[LINE_CAPACITY];
  uint16_t length = line_text(r, text);
  request.set8(INI_FILE_NUMBER, static_cast<uint8_t>(r.state.current_file));
  return_text(request, INI_TEXT_LENGTH, item, text, length);
}

// Reads the value of the key in r.key from the loaded file: the key line's bytes as
// indexing found them (the reader goes on reading should the line now be longer).
std::string_view read_value(Reader& r) {
  uint32_t expected = r.key.line_end > r.key.line_start ? r.key.line_end - r.key.line_start : 0;
  position_reader(r, r.key.line_start, expected);
  if (!read_line(r)) return {};
  return line_value(r);
}

void return_value(Reader& r, Request& request, char* value) {
  std::string_view v = read_value(r);
  return_text(request, INI_TEXT_LENGTH, value, v.data(), v.size());
}

void return_key(Reader& r, Request& request, char* item, char* value) {
  const char* name = request.case_sensitive() ? r.key.written : r.key.upper;
  return_text(request, INI_KEY_LENGTH, item, name, r.key.name_length);
  return_value(r, request, value);
}

void return_section_name(Reader& r, Request& request, char* tag) {
  const char* name = request.case_sensitive() ? r.section.written : r.section.upper;
  return_text(request, INI_TAG_LENGTH, tag, name, r.section.name_length);
}

// In the loaded file: finds the requested section and reads its first line. True when
// the section has a line to give.
bool section_first_line(Reader& r, const Request& request) {
  if (!find_section(r, request.case_sensitive(), false)) return false;
  position_reader(r, r.section.body_start);
  return read_line(r) && !is_section_line(r);
}

// Visits the files from the current one on in search order until one gives the section's
// first line.
bool first_line_from_here(Reader& r, const Request& request) {
  do {
    select_file(r, r.state.current_file);
    if (section_first_line(r, request)) return true;
  } while (next_file(r));
  return false;
}

uint8_t* list_memory(const Request& request) {
  return static_cast<uint8_t*>(rt::from_address32(request.get32(INI_LIST_POINTER)));
}

// Allocates entries of entry_size bytes through the run-time; false (status 2) when
// that cannot be done.
bool allocate_list(Request& request, uint64_t entry_size, uint64_t entries) {
  uint64_t size = entry_size * entries;
  void* area = nullptr;
  if (size > UINT32_MAX ||
      rt::alloc_mem(&area, static_cast<uint32_t>(std::max<uint64_t>(size, 1)), 0) != rt::OK) {
    request.set_status(ST_NO_MORE);
    return false;
  }
  request.set32(INI_LIST_POINTER, rt::address32(area));
  return true;
}

// Fills the list from the current line on: whole entries, text blank-padded.
void fill_list(Reader& r, Request& request) {
  const uint32_t capacity = request.get32(INI_LIST_COUNT);
  const uint16_t text_size = request.get16(INI_TEXT_LENGTH);
  const size_t entry_size = size_t{text_size} + 2;
  uint8_t* list = list_memory(request);
  uint32_t count = 0;
  request.set_status(ST_DONE);
  if (!r.have_line) request.set_status(ST_NO_MORE);
  while (r.have_line && count < capacity) {
    if (is_section_line(r)) {
      request.set_status(ST_NO_MORE);
      break;
    }
    char text[LINE_CAPACITY];
    uint16_t length = std::min(line_text(r, text), text_size);
    uint8_t* entry = list + size_t{count} * entry_size;
    store_native16(Bytes(entry, 2), 0, length);
    std::memcpy(entry + 2, text, length);
    std::memset(entry + 2 + length, ' ', text_size - length);
    read_line(r);
    ++count;
    if (!r.have_line) request.set_status(ST_NO_MORE);
  }
  // A full list whose section has no line left says so, rather than inviting a call
  // that can only come back empty.
  if (count == capacity && (!r.have_line || is_section_line(r))) request.set_status(ST_NO_MORE);
  if (r.section.line_count == capacity) request.set_status(ST_NO_MORE);
  request.set32(INI_LIST_COUNT, count);
}

// The first filling of a list from a section whose first line was just read.
void fill_list_first_time(Reader& r, Request& request) {
  if (request.get32(INI_LIST_POINTER) == 0) {
    if (!allocate_list(request, uint64_t{request.get16(INI_TEXT_LENGTH)} + 2,
                       r.section.line_count)) {
      return;
    }
    request.set32(INI_LIST_COUNT, r.section.line_count);
  }
  request.set8(INI_FILE_NUMBER, static_cast<uint8_t>(r.state.current_file));
  fill_list(r, request);
}

// In the loaded file: finds the requested section and its first key that was read from
// the file (keys added by an update are not seen by lookups).
bool section_first_key(Reader& r, const Request& request) {
  if (!find_section(r, request.case_sensitive(), false) || r.section.first_key == 0) {
    return false;
  }
  uint32_t offset = r.section.first_key;
  while (offset != 0) {
    read_key_record(r, offset, r.key);
    if (!r.key.added()) return true;
    offset = r.key.next_key;
  }
  return false;
}

bool next_key_in_chain(Reader& r) {
  while (r.key.next_key != 0 && r.key.next_key < r.file.key_end) {
    read_key_record(r, r.key.next_key, r.key);
    if (!r.key.added()) return true;
  }
  return false;
}

// In the loaded file: the first section read from the file, at or after offset.
bool section_from(Reader& r, uint32_t offset) {
  while (offset < r.file.section_end) {
    read_section_record(r, offset, r.section);
    if (!r.section.created()) return true;
    offset += r.section.size();
  }
  return false;
}

}  // namespace

void first_line(Reader& r, Request& request, const char* tag, char* item) {
  prepare_section_name(r, request, tag);
  start_search(r, request);
  if (first_line_from_here(r, request)) {
    return_line(r, request, item);
  } else {
    r.have_line = false;
    request.set_status(ST_NOT_FOUND);
  }
}

void next_line(Reader& r, Request& request, char* item) {
  select_file(r, r.state.current_file);
  r.chars.comment = r.section.comment_char;
  // Reading goes on only while the last line read belongs to the section; once a section
  // line or the end of the file ended it, it stays ended.
  if (r.have_line && !is_section_line(r) && read_line(r) && !is_section_line(r)) {
    return_line(r, request, item);
    return;
  }
  while (next_file(r)) {
    if (first_line_from_here(r, request)) {
      return_line(r, request, item);
      return;
    }
  }
  request.set_status(ST_NO_MORE);
}

void read_list(Reader& r, Request& request, const char* tag) {
  prepare_section_name(r, request, tag);
  start_search(r, request);
  if (first_line_from_here(r, request)) {
    fill_list_first_time(r, request);
  } else {
    r.have_line = false;
    request.set_status(ST_NOT_FOUND);
  }
}

void continue_list(Reader& r, Request& request) {
  if (request.get32(INI_LIST_POINTER) == 0) {
    request.set_status(ST_NO_MORE);
    return;
  }
  select_file(r, r.state.current_file);
  r.chars.comment = r.section.comment_char;
  fill_list(r, request);
}

void next_file_list(Reader& r, Request& request) {
  while (next_file(r)) {
    if (first_line_from_here(r, request)) {
      fill_list_first_time(r, request);
      return;
    }
  }
  r.have_line = false;
  request.set32(INI_LIST_COUNT, 0);
  request.set_status(ST_NOT_FOUND);
}

void key_value(Reader& r, Request& request, const char* tag, const char* item, char* value) {
  prepare_section_name(r, request, tag);
  prepare_key_name(r, item, request.get16(INI_KEY_LENGTH), request.case_sensitive());
  start_search(r, request);
  do {
    select_file(r, r.state.current_file);
    if (find_section(r, request.case_sensitive(), false) &&
        find_key(r, r.section.first_key, request.case_sensitive(), false, nullptr)) {
      return_value(r, request, value);
      return;
    }
  } while (next_file(r));
  request.set_status(ST_NOT_FOUND);
}

void first_key(Reader& r, Request& request, const char* tag, char* item, char* value) {
  prepare_section_name(r, request, tag);
  start_search(r, request);
  do {
    select_file(r, r.state.current_file);
    if (section_first_key(r, request)) {
      return_key(r, request, item, value);
      return;
    }
  } while (next_file(r));
  r.key = KeyRecord{};
  request.set_status(ST_NOT_FOUND);
}

void next_key(Reader& r, Request& request, char* item, char* value) {
  select_file(r, r.state.current_file);
  r.chars.comment = r.section.comment_char;
  if (r.key.offset != 0 && next_key_in_chain(r)) {
    return_key(r, request, item, value);
    return;
  }
  while (next_file(r)) {
    select_file(r, r.state.current_file);
    if (section_first_key(r, request)) {
      return_key(r, request, item, value);
      return;
    }
  }
  r.key.next_key = 0;
  request.set_status(ST_NO_MORE);
}

void key_values(Reader& r, Request& request, const char* tag, const char* item) {
  const uint32_t count = request.get32(INI_LIST_COUNT);
  const uint16_t text_size = request.get16(INI_TEXT_LENGTH);
  const uint16_t key_size = request.get16(INI_KEY_LENGTH);
  const size_t entry_size = size_t{text_size} + 2;
  if (count == 0 || item == nullptr) return;
  if (request.get32(INI_LIST_POINTER) == 0 && !allocate_list(request, entry_size, count)) return;
  uint8_t* list = list_memory(request);
  for (uint32_t n = 0; n < count; ++n) store_native16(Bytes(list + n * entry_size, 2), 0, 0);

  prepare_section_name(r, request, tag);
  start_search(r, request);
  uint32_t missing = count;
  uint16_t last_length = 0;
  do {
    select_file(r, r.state.current_file);
    if (!find_section(r, request.case_sensitive(), false)) continue;
    const uint32_t section_keys = r.section.first_key;
    for (uint32_t n = 0; n < count && missing > 0; ++n) {
      uint8_t* entry = list + n * entry_size;
      if (load_native16(ConstBytes(entry, 2), 0) != 0) continue;
      const uint8_t* key_entry =
          reinterpret_cast<const uint8_t*>(item) + n * (size_t{key_size} + 2);
      uint16_t length = std::min(load_native16(ConstBytes(key_entry, 2), 0), key_size);
      last_length = length;
      prepare_key_name(r, reinterpret_cast<const char*>(key_entry + 2), length,
                       request.case_sensitive());
      if (!find_key(r, section_keys, request.case_sensitive(), false, nullptr)) continue;
      std::string_view v = read_value(r);
      uint16_t returned = static_cast<uint16_t>(std::min<size_t>(v.size(), text_size));
      store_native16(Bytes(entry, 2), 0, returned);
      std::memcpy(entry + 2, v.data(), returned);
      if (returned > 0) --missing;
    }
  } while (missing > 0 && next_file(r));
  request.set16(INI_KEY_LENGTH, last_length);
}

void first_section(Reader& r, Request& request, char* tag) {
  start_search(r, request);
  do {
    select_file(r, r.state.current_file);
    if (section_from(r, 0)) {
      return_section_name(r, request, tag);
      return;
    }
  } while (next_file(r));
  request.set_status(ST_NOT_FOUND);
}

void next_section(Reader& r, Request& request, char* tag) {
  select_file(r, r.state.current_file);
  if (section_from(r, r.section.offset + r.section.size())) {
    return_section_name(r, request, tag);
    return;
  }
  while (next_file(r)) {
    select_file(r, r.state.current_file);
    if (section_from(r, 0)) {
      return_section_name(r, request, tag);
      return;
    }
  }
  // Stay at the end: a further call finds nothing either.
  r.section.offset = r.file.section_end;
  r.section.name_length = 0;
  request.set_status(ST_NO_MORE);
}

}  // namespace qb::ini
