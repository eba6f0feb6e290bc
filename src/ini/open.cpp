// Opening a context: the default search list, locating each file (with the COBDIR
// fallback), opening it for reading and indexing its sections and keys; and closing.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "ini/reader.h"
#include "ini/update.h"

namespace qb::ini {
namespace {

using NameField = std::array<char, NAME_FIELD_SIZE>;

constexpr std::string_view TAG_INDICATOR = "TAG-INDICATOR:";
constexpr std::string_view COMMENT_INDICATOR = "COMMENT-INDICATOR:";

// The default search lists, as fixed fields of 24, 16, 16 and 20 characters.
constexpr char UNIX_FIRST[25] = "$COBDIR/etc/qzcobolrc   ";
constexpr char UNIX_SECOND[17] = "$HOME/.qzcobolrc";
constexpr char OTHER_FIRST[17] = "$COBDIR/qz.ini  ";
constexpr char OTHER_SECOND[21] = "$COBDIR/qzuser.ini  ";
constexpr uint8_t OS_INFO_SIZE = 13;
constexpr size_t OS_TYPE = 2;

NameField name_field(std::string_view text) {
  NameField f;
  f.fill(' ');
  std::memcpy(f.data(), text.data(), std::min(text.size(), f.size()));
  return f;
}

std::string_view view(const NameField& f) { return {f.data(), f.size()}; }

// Locates name: true when the file exists; expanded receives the name to use from now on.
bool locate_once(const NameField& name, NameField& expanded) {
  uint8_t area[2 + NAME_FIELD_SIZE];
  store_be16(area, 0, NAME_FIELD_SIZE);
  std::memset(area + 2, ' ', NAME_FIELD_SIZE);
  uint8_t exist = 0;
  uint8_t path = 0;
  rt::Status status = rt::locate_file(view(name), 0, area, &exist, &path);
  if (status == rt::OK) {
    std::memcpy(expanded.data(), area + 2, NAME_FIELD_SIZE);
  } else {
    expanded = name;
  }
  return status == rt::OK && exist != 0;
}

}  // namespace

bool locate_ini_file(const char* name, char* expanded_out) {
  NameField given;
  std::memcpy(given.data(), name, NAME_FIELD_SIZE);
  NameField expanded;
  bool found = locate_once(given, expanded);
  const NameField first_expansion = expanded;
  if (!found) {
    // A bare file name is also looked for in the directory that COBDIR names.
    uint8_t block[rt::SJ_BLOCK_SIZE] = {};
    store_be16(block, rt::SJ_LENGTH, rt::SJ_BLOCK_SIZE);
    store_be16(block, rt::SJ_SPLIT_BUFFER_LENGTH, NAME_FIELD_SIZE);
    store_be16(block, rt::SJ_JOIN_BUFFER_LENGTH, NAME_FIELD_SIZE);
    rt::split_filename(block, expanded.data());
    bool has_directory = load_be16(block, rt::SJ_PATH_LENGTH) != 0;
    bool has_base = load_be16(block, rt::SJ_BASE_LENGTH) != 0;
    if (!has_directory && has_base) {
      static const char COBDIR_TEXT[] = "$COBDIR";
      store_be16(block, rt::SJ_PATH_OFFSET, 1);
      store_be16(block, rt::SJ_PATH_LENGTH, 7);
      NameField joined;
      joined.fill(' ');
      rt::join_filename(block, joined.data(), COBDIR_TEXT, expanded.data(), expanded.data());
      found = locate_once(joined, expanded);
    }
  }
  // A file found nowhere keeps the name as given, variables expanded, so that an update
  // creates it where the caller named it.
  if (!found) expanded = first_expansion;
  std::memcpy(expanded_out, expanded.data(), NAME_FIELD_SIZE);
  return found;
}

namespace {

void index_section(Reader& r) {
  SectionRecord section;
  section.name_length = extract_section_name(r, section.written);
  std::memcpy(section.upper, section.written, section.name_length);
  if (section.name_length > 0) rt::to_upper(section.upper, section.name_length);

  read_line(r);
  if (r.have_line && line_begins_with(r, COMMENT_INDICATOR)) {
    apply_comment_indicator(r);
    read_line(r);
  }
  section.body_start = r.read_began;
  section.comment_char = r.chars.comment;
  if (r.have_line && !is_section_line(r)) {
    section.first_key = r.file.key_end;
    // Each key record is written once, when the next key of the section (which its
    // chain link names) has been found or the section has ended; the two records take
    // turns, so that no record is cleared or copied per line.
    KeyRecord records[2];
    KeyRecord* pending = nullptr;
    do {
      ++section.line_count;
      uint16_t first = 0;
      uint16_t length = 0;
      if (parse_key_line(r, &first, &length)) {
        KeyRecord& key = pending == &records[0] ? records[1] : records[0];
        key.offset = r.file.key_end;
        key.line_start = r.state.line_start;
        key.line_end = r.state.line_end;
        key.next_key = 0;
        key.name_length = length;
        std::memcpy(key.written, r.line + first - 1, length);
        std::memcpy(key.upper, key.written, length);
        if (length > 0) rt::to_upper(key.upper, length);
        if (pending != nullptr) {
          pending->next_key = key.offset;
          write_key_record(r, *pending);
        }
        r.file.key_end += key.size();
        pending = &key;
      }
      read_line(r);
    } while (r.have_line && !is_section_line(r));
    if (pending != nullptr) {
      write_key_record(r, *pending);
    } else {
      section.first_key = 0;
    }
  }
  uint32_t body_end = r.have_line ? r.state.line_start : r.file.size;
  section.body_length = body_end > section.body_start ? body_end - section.body_start : 0;
  section.offset = r.file.section_end;
  write_section_record(r, section);
  r.file.section_end += section.size();
}

}  // namespace

void index_file(Reader& r) {
  r.file.section_end = 0;
  r.file.key_end = KEY_INDEX_START;
  rt::open_vfile(&r.file.section_index);
  rt::open_vfile(&r.file.key_index);
  r.section_window.valid = false;
  r.key_window.valid = false;
  r.state.section_window_flag = WINDOW_CLEAN;
  r.state.key_window_flag = WINDOW_CLEAN;

  uint64_t size = 0;
  if (rt::read_file(r.file.handle, &size, 0, rt::READ_FLAG_SIZE, nullptr) != rt::OK) size = 0;
  r.file.size = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
  r.chars = SpecialChars{};
  r.reading_ahead = true;
  r.ahead_count = 0;
  position_reader(r, 0);

  read_line(r);
  if (r.have_line && line_begins_with(r, TAG_INDICATOR)) {
    apply_tag_indicator(r);
    read_line(r);
  }
  if (r.have_line && line_begins_with(r, COMMENT_INDICATOR)) {
    apply_comment_indicator(r);
    read_line(r);
  }
  const SpecialChars file_chars = r.chars;
  r.file.open_char = file_chars.open;
  r.file.close_char = file_chars.close;
  r.file.comment_char = file_chars.comment;
  while (r.have_line) {
    if (is_section_line(r)) {
      index_section(r);
      // A section's own comment indicator lasts for that section only; so does the
      // closing character that it changes when section names have none.
      r.chars = file_chars;
    } else {
      read_line(r);
    }
  }
  // What was read ahead is not kept past this call: later reads see the file as it is.
  r.reading_ahead = false;
  r.ahead_count = 0;
  std::vector<uint8_t>().swap(r.ahead);
  flush_windows(r);
}

void begin_new_file(Reader& r, uint16_t file_number, const char* expanded, rt::FileHandle h) {
  if (r.loaded_context == r.context && r.loaded_file != 0) {
    flush_windows(r);
    save_file_entry(r);
  }
  r.file = FileState{};
  std::memcpy(r.file.name, expanded, NAME_FIELD_SIZE);
  r.file.handle = h;
  r.loaded_context = r.context;
  r.loaded_file = file_number;
  r.state.current_file = file_number;
}

namespace {

bool open_for_reading(Reader& r, const NameField& name, uint16_t file_number) {
  NameField expanded;
  if (!locate_ini_file(name.data(), expanded.data())) return false;
  rt::FileHandle handle = 0;
  if (rt::open_file(view(expanded), rt::ACCESS_READ, rt::DENY_WRITE, 0, &handle) != rt::OK) {
    return false;
  }
  // Only a regular file is an ini file: a FIFO, a device or a socket would make reading
  // wait or never end, so it counts as a file that cannot be opened.
  if (!rt::is_regular_file(handle)) {
    rt::close_file(handle);
    return false;
  }
  begin_new_file(r, file_number, expanded.data(), handle);
  index_file(r);
  save_file_entry(r);
  return true;
}

// Closes the files and indexes opened so far and releases the context memory.
void release_context(Reader& r, bool record_failures, Request& request) {
  for (uint16_t n = r.state.file_count; n >= 1; --n) {
    select_file(r, n);
    // The write-back closes the update file itself; its handle is 0 then.
    if (r.file.handle != 0 && rt::close_file(r.file.handle) != rt::OK && record_failures) {
      request.set_status(ST_FILE_FAILED);
    }
    r.file.handle = 0;
    rt::close_vfile(r.file.section_index);
    rt::close_vfile(r.file.key_index);
  }
  close_update_resources(r);
  drop_continuation(r, r.context);
  std::erase(r.open_contexts, r.context);
  if (r.loaded_context == r.context) {
    r.loaded_context = 0;
    r.loaded_file = 0;
  }
  rt::free_mem(r.memory);
  r.memory = nullptr;
  r.context = 0;
  request.set32(INI_HANDLE, 0);
}

}  // namespace

void open_context(Reader& r, Request& request, const char* item, bool for_update) {
  request.set32(INI_HANDLE, 0);
  const uint8_t count = request.get8(INI_FILE_NUMBER);
  const uint16_t text_length = request.get16(INI_TEXT_LENGTH);
  const bool defaults = count == 1 && item != nullptr && text_length >= 2 &&
                        static_cast<uint8_t>(item[0]) == 255 && item[1] == ' ';
  const size_t entries = defaults ? 2 : count;

  void* area = nullptr;
  if (rt::alloc_mem(&area, static_cast<uint32_t>(context_memory_size(entries)), 0) != rt::OK) {
    request.set_status(ST_NO_MORE);
    return;
  }
  std::vector<NameField> names;
  if (defaults) {
    uint8_t block[OS_INFO_SIZE] = {};
    store_be16(block, 0, OS_INFO_SIZE);
    r.return_code = static_cast<int32_t>(rt::get_os_info(block));
    bool unix_like = block[OS_TYPE] == 128 || block[OS_TYPE] == 129;
    names.push_back(name_field(unix_like ? std::string_view(UNIX_FIRST, 24)
                                         : std::string_view(OTHER_FIRST, 16)));
    names.push_back(name_field(unix_like ? std::string_view(UNIX_SECOND, 16)
                                         : std::string_view(OTHER_SECOND, 20)));
  } else if (item != nullptr) {
    for (size_t i = 0; i < count; ++i) {
      names.push_back(name_field(std::string_view(item + i * text_length, text_length)));
    }
  }

  r.context = rt::address32(area);
  r.memory = static_cast<uint8_t*>(area);
  r.state = ContextState{};
  r.loaded_context = r.context;
  r.loaded_file = 0;
  r.end_of_file = false;
  // Indexing reads lines: those of the context last used are set aside first.
  switch_continuation(r, r.context);
  r.have_line = false;

  uint16_t opened = 0;
  uint16_t update_status = ST_DONE;
  bool update_open = false;
  for (size_t i = 0; i < names.size(); ++i) {
    bool is_update_file = for_update && i + 1 == names.size();
    if (is_update_file) {
      update_status = open_update_file(r, names[i].data(), static_cast<uint16_t>(opened + 1));
      if (update_status == ST_DONE) {
        ++opened;
        update_open = true;
      }
    } else if (open_for_reading(r, names[i], static_cast<uint16_t>(opened + 1))) {
      ++opened;
    }
    r.state.file_count = static_cast<uint8_t>(opened);
  }
  r.open_contexts.push_back(r.context);
  if (opened == 0 || (for_update && !update_open)) {
    // No file at all gives status 1 even when the update file was in use.
    request.set_status(opened == 0 ? ST_NOT_FOUND : update_status);
    release_context(r, false, request);
    return;
  }
  r.state.open_mode = update_open ? MODE_UPDATE : MODE_READ;
  request.set32(INI_HANDLE, r.context);
  end_context_call(r);
}

void close_context(Reader& r, Request& request) {
  if (r.state.open_mode == MODE_UPDATE) write_back(r, request);
  release_context(r, true, request);
}

}  // namespace qb::ini
