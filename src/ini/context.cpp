// Context binding, file selection, the index windows and the section and key lookups.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "ini/reader.h"

namespace qb::ini {
namespace {

// Each call works on one context, a memory block whose address is its handle. begin_context_call
// copies the block's state into the Reader, select_file loads one file's entry, and
// end_context_call writes both back. Section and key records are reached through window_at, which
// keeps one stretch of each index in context memory and writes it back when changed. A lookup
// needs its name prepared first; find_section then loads a section record, and find_key walks a
// chain of key records. Reading in progress is parked and restored when the handle changes.
Bytes context_bytes(uint8_t* memory, size_t offset, size_t length) {
  return Bytes(memory + offset, length);
}

Field window_field(Index which) {
  return which == Index::sections ? CM_SECTION_WINDOW : CM_KEY_WINDOW;
}
Window& window_of(Reader& r, Index which) {
  return which == Index::sections ? r.section_window : r.key_window;
}
uint8_t& window_flag(Reader& r, Index which) {
  return which == Index::sections ? r.state.section_window_flag : r.state.key_window_flag;
}
uint16_t index_handle(Reader& r, Index which) {
  return which == Index::sections ? r.file.section_index : r.file.key_index;
}

// Writes the whole window at the offset it was read from, if it is valid and modified. The index
// handle comes from r.file, so this must run while r.file still describes the file the window
// belongs to. The flag is cleared in either case, so a mark left on an invalid window cannot cause
// a later write.
void write_back_window(Reader& r, Index which) {
  Window& w = window_of(r, which);
  uint8_t& flag = window_flag(r, which);
  if (w.valid && flag == WINDOW_MODIFIED) {
    rt::write_vfile(index_handle(r, which), w.start, WINDOW_SIZE,
                    r.memory + window_field(which).offset);
  }
  flag = WINDOW_CLEAN;
}

void fold_case(char* text, uint16_t length) {
  if (length > 0) rt::to_upper(text, length);
}

bool names_equal(const char* a, const char* b, uint16_t length) {
  return std::memcmp(a, b, length) == 0;
}

// Saves what a context needs to go on reading where it stopped. restore copies the same fields
// back, so a field added to one must be added to the other, or it carries over between contexts.
void park(const Reader& r, Continuation& c) {
  std::memcpy(c.line, r.line, sizeof c.line);
  c.line_length = r.line_length;
  c.have_line = r.have_line;
  c.read_began = r.read_began;
  std::memcpy(c.section_name, r.section_name, sizeof c.section_name);
  c.section_name_length = r.section_name_length;
  std::memcpy(c.key_name, r.key_name, sizeof c.key_name);
  c.key_name_length = r.key_name_length;
  c.section = r.section;
  c.key = r.key;
}

void restore(Reader& r, const Continuation& c) {
  std::memcpy(r.line, c.line, sizeof c.line);
  r.line_length = c.line_length;
  r.have_line = c.have_line;
  r.read_began = c.read_began;
  std::memcpy(r.section_name, c.section_name, sizeof c.section_name);
  r.section_name_length = c.section_name_length;
  std::memcpy(r.key_name, c.key_name, sizeof c.key_name);
  r.key_name_length = c.key_name_length;
  r.section = c.section;
  r.key = c.key;
}

auto parked_entry(Reader& r, uint32_t handle) {
  return std::find_if(r.parked.begin(), r.parked.end(),
                      [handle](const auto& entry) { return entry.first == handle; });
}

}  // namespace

// Returns the address of index bytes at offset, moving the window when they do not lie wholly
// inside it. length must not exceed WINDOW_SIZE. The pointer holds until the next call for the
// same index, which may refill the buffer.
uint8_t* window_at(Reader& r, Index which, uint32_t offset, uint32_t length) {
  Window& w = window_of(r, which);
  uint8_t* base = r.memory + window_field(which).offset;
  // The sums are 64-bit so that an offset near the top of the 32-bit range cannot wrap and pass as
  // inside.
  if (!w.valid || offset < w.start || uint64_t{offset} + length > uint64_t{w.start} + WINDOW_SIZE) {
    // Changes must be written before the buffer is refilled and w.start moves, as both are needed
    // for the write.
    write_back_window(r, which);
    // With section_end 0 no section record is stored yet, so the window starts as zeros instead of
    // being read.
    bool empty = which == Index::sections && r.file.section_end == 0;
    if (empty) {
      std::memset(base, 0, WINDOW_SIZE);
    } else {
      rt::read_vfile(index_handle(r, which), offset, WINDOW_SIZE, base);
    }
    w.start = offset;
    w.valid = true;
  }
  return base + (offset - w.start);
}

uint8_t* io_buffer(Reader& r) { return r.memory + CM_IO_BUFFER.offset; }

// Fields are read one by one at fixed offsets, so the layout in context memory does not depend on
// that of the struct. store_context_state must keep to the same offsets and widths.
void load_context_state(const uint8_t* memory, ContextState& s) {
  ConstBytes b(memory + CM_STATE, CS_SIZE);
  s.output_handle = load_be32(b, CS_OUTPUT_HANDLE.offset);
  s.buffer_offset = load_be32(b, CS_BUFFER_OFFSET.offset);
  s.buffer_count = load_be32(b, CS_BUFFER_COUNT.offset);
  s.line_start = load_be32(b, CS_LINE_START.offset);
  s.line_end = load_be32(b, CS_LINE_END.offset);
  s.change_store = load_be16(b, CS_CHANGE_STORE.offset);
  s.current_file = load_be16(b, CS_CURRENT_FILE.offset);
  s.scan_position = load_be16(b, CS_SCAN_POSITION.offset);
  s.buffer_position = load_be16(b, CS_BUFFER_POSITION.offset);
  s.open_mode = b[CS_OPEN_MODE.offset];
  s.file_count = b[CS_FILE_COUNT.offset];
  s.search_direction = b[CS_SEARCH_DIRECTION.offset];
  s.section_window_flag = b[CS_SECTION_WINDOW_FLAG.offset];
  s.key_window_flag = b[CS_KEY_WINDOW_FLAG.offset];
  s.output_blank_flag = b[CS_OUTPUT_BLANK_FLAG.offset];
  s.change_store_end = load_be32(b, CS_CHANGE_STORE_END.offset);
}

void store_context_state(uint8_t* memory, const ContextState& s) {
  Bytes b = context_bytes(memory, CM_STATE, CS_SIZE);
  store_be32(b, CS_OUTPUT_HANDLE.offset, s.output_handle);
  store_be32(b, CS_BUFFER_OFFSET.offset, s.buffer_offset);
  store_be32(b, CS_BUFFER_COUNT.offset, s.buffer_count);
  store_be32(b, CS_LINE_START.offset, s.line_start);
  store_be32(b, CS_LINE_END.offset, s.line_end);
  store_be16(b, CS_CHANGE_STORE.offset, s.change_store);
  store_be16(b, CS_CURRENT_FILE.offset, s.current_file);
  store_be16(b, CS_SCAN_POSITION.offset, s.scan_position);
  store_be16(b, CS_BUFFER_POSITION.offset, s.buffer_position);
  b[CS_OPEN_MODE.offset] = s.open_mode;
  b[CS_FILE_COUNT.offset] = s.file_count;
  b[CS_SEARCH_DIRECTION.offset] = s.search_direction;
  b[CS_SECTION_WINDOW_FLAG.offset] = s.section_window_flag;
  b[CS_KEY_WINDOW_FLAG.offset] = s.key_window_flag;
  b[CS_OUTPUT_BLANK_FLAG.offset] = s.output_blank_flag;
  store_be32(b, CS_CHANGE_STORE_END.offset, s.change_store_end);
}

void load_file_entry(const uint8_t* memory, uint16_t file_number, FileState& f) {
  ConstBytes b(memory + file_entry_offset(file_number), FE_SIZE_BYTES);
  std::memcpy(f.name, b.data() + FE_NAME.offset, FE_NAME.width);
  f.handle = load_be32(b, FE_HANDLE.offset);
  f.section_end = load_be32(b, FE_SECTION_END.offset);
  f.key_end = load_be32(b, FE_KEY_END.offset);
  f.size = load_be32(b, FE_SIZE.offset);
  f.section_index = load_be16(b, FE_SECTION_INDEX.offset);
  f.key_index = load_be16(b, FE_KEY_INDEX.offset);
  f.open_char = static_cast<char>(b[FE_OPEN_CHAR.offset]);
  f.close_char = static_cast<char>(b[FE_CLOSE_CHAR.offset]);
  f.comment_char = static_cast<char>(b[FE_COMMENT_CHAR.offset]);
  f.ends_at_mark = b[FE_ENDS_AT_MARK.offset] != 0;
}

void store_file_entry(uint8_t* memory, uint16_t file_number, const FileState& f) {
  Bytes b = context_bytes(memory, file_entry_offset(file_number), FE_SIZE_BYTES);
  std::memcpy(b.data() + FE_NAME.offset, f.name, FE_NAME.width);
  store_be32(b, FE_HANDLE.offset, f.handle);
  store_be32(b, FE_SECTION_END.offset, f.section_end);
  store_be32(b, FE_KEY_END.offset, f.key_end);
  store_be32(b, FE_SIZE.offset, f.size);
  store_be16(b, FE_SECTION_INDEX.offset, f.section_index);
  store_be16(b, FE_KEY_INDEX.offset, f.key_index);
  b[FE_OPEN_CHAR.offset] = static_cast<uint8_t>(f.open_char);
  b[FE_CLOSE_CHAR.offset] = static_cast<uint8_t>(f.close_char);
  b[FE_COMMENT_CHAR.offset] = static_cast<uint8_t>(f.comment_char);
  b[FE_ENDS_AT_MARK.offset] = f.ends_at_mark ? 1 : 0;
}

// The fields in r are the current ones for continuing_context; a parked copy of that context is
// out of date until the next switch overwrites it. A handle without a parked copy gets an empty
// Continuation, so it inherits nothing from the context before it.
void switch_continuation(Reader& r, uint32_t handle) {
  if (r.continuing_context == handle) return;
  if (r.continuing_context != 0) {
    auto entry = parked_entry(r, r.continuing_context);
    if (entry == r.parked.end()) {
      r.parked.emplace_back(r.continuing_context, Continuation{});
      entry = std::prev(r.parked.end());
    }
    park(r, entry->second);
  }
  // Searched after the insertion above, which may invalidate earlier iterators.
  auto entry = parked_entry(r, handle);
  restore(r, entry == r.parked.end() ? Continuation{} : entry->second);
  r.continuing_context = handle;
}

// Resetting continuing_context matters when the dropped context is the current one: the next
// switch would otherwise park its data again, and a new context given the same handle would
// continue from it.
void drop_continuation(Reader& r, uint32_t handle) {
  forget_section_names(r, handle);
  auto entry = parked_entry(r, handle);
  if (entry != r.parked.end()) r.parked.erase(entry);
  if (r.continuing_context == handle) r.continuing_context = 0;
}

// The handle is checked against the open contexts before it is turned into a pointer, so an
// unknown or zero handle returns false with no memory touched.
bool begin_context_call(Reader& r, uint32_t handle) {
  if (handle == 0 ||
      std::find(r.open_contexts.begin(), r.open_contexts.end(), handle) == r.open_contexts.end()) {
    return false;
  }
  switch_continuation(r, handle);
  r.context = handle;
  r.memory = static_cast<uint8_t*>(rt::from_address32(handle));
  load_context_state(r.memory, r.state);
  // The read position always follows the buffer: it is where the last refill ended.
  r.read_position = uint64_t{r.state.buffer_offset} + r.state.buffer_count;
  r.end_of_file = false;
  // Repeated calls on one context keep its loaded file and windows. For another context they are
  // discarded without writing, which relies on end_context_call having flushed them.
  if (r.loaded_context != handle) {
    r.loaded_context = handle;
    r.loaded_file = 0;
    r.section_window.valid = false;
    r.key_window.valid = false;
  }
  return true;
}

// The context test keeps r.file from being stored into a different context's memory.
void save_file_entry(Reader& r) {
  if (r.loaded_file != 0 && r.loaded_context == r.context) {
    store_file_entry(r.memory, r.loaded_file, r.file);
  }
}

// Windows are flushed before the state is stored because flushing clears the window flags, which
// are part of that state. The loaded file and windows stay valid for the next call on this
// context; a second call here finds memory null and does nothing.
void end_context_call(Reader& r) {
  if (r.memory == nullptr) return;
  if (r.loaded_context == r.context && r.loaded_file != 0) {
    flush_windows(r);
    save_file_entry(r);
  }
  store_context_state(r.memory, r.state);
  r.memory = nullptr;
  r.context = 0;
}

void flush_windows(Reader& r) {
  write_back_window(r, Index::sections);
  write_back_window(r, Index::keys);
}

// When the file is already loaded its windows are kept, but r.chars is still reset, because
// find_section replaces the comment character with that of the section found.
void select_file(Reader& r, uint16_t file_number) {
  if (r.loaded_context == r.context && r.loaded_file == file_number) {
    r.chars = {r.file.open_char, r.file.close_char, r.file.comment_char};
    r.state.current_file = file_number;
    return;
  }
  // The old file's changes go out first, while r.file still holds its index handles.
  if (r.loaded_context == r.context && r.loaded_file != 0) {
    flush_windows(r);
    save_file_entry(r);
  }
  load_file_entry(r.memory, file_number, r.file);
  r.chars = {r.file.open_char, r.file.close_char, r.file.comment_char};
  r.section_window.valid = false;
  r.key_window.valid = false;
  r.state.section_window_flag = WINDOW_CLEAN;
  r.state.key_window_flag = WINDOW_CLEAN;
  r.loaded_context = r.context;
  r.loaded_file = file_number;
  r.state.current_file = file_number;
}

// The header is read first because the record's size depends on the name length in it. The second
// window_at may move the window, so the header fields are copied out before it and p is taken
// anew. Limiting the length to MAX_NAME bounds both name copies.
void read_section_record(Reader& r, uint32_t offset, SectionRecord& s) {
  const uint8_t* p = window_at(r, Index::sections, offset, SR_HEADER_SIZE);
  ConstBytes h(p, SR_HEADER_SIZE);
  s.offset = offset;
  s.body_start = load_be32(h, SR_BODY_START.offset);
  s.first_key = load_be32(h, SR_FIRST_KEY.offset);
  s.line_count = load_be32(h, SR_LINE_COUNT.offset);
  s.body_length = load_be32(h, SR_BODY_LENGTH.offset);
  s.change = load_be32(h, SR_CHANGE.offset);
  s.name_length =
      std::min<uint16_t>(load_be16(h, SR_NAME_LENGTH.offset), static_cast<uint16_t>(MAX_NAME));
  s.changed = h[SR_CHANGED.offset];
  s.comment_char = static_cast<char>(h[SR_COMMENT_CHAR.offset]);
  p = window_at(r, Index::sections, offset, s.size());
  std::memcpy(s.upper, p + SR_HEADER_SIZE, s.name_length);
  std::memcpy(s.written, p + SR_HEADER_SIZE + s.name_length, s.name_length);
}

void write_section_record(Reader& r, const SectionRecord& s) {
  uint8_t* p = window_at(r, Index::sections, s.offset, s.size());
  Bytes h(p, s.size());
  store_be32(h, SR_BODY_START.offset, s.body_start);
  store_be32(h, SR_FIRST_KEY.offset, s.first_key);
  store_be32(h, SR_LINE_COUNT.offset, s.line_count);
  store_be32(h, SR_BODY_LENGTH.offset, s.body_length);
  store_be32(h, SR_CHANGE.offset, s.change);
  store_be16(h, SR_NAME_LENGTH.offset, s.name_length);
  h[SR_CHANGED.offset] = s.changed;
  h[SR_COMMENT_CHAR.offset] = static_cast<uint8_t>(s.comment_char);
  std::memcpy(p + SR_HEADER_SIZE, s.upper, s.name_length);
  std::memcpy(p + SR_HEADER_SIZE + s.name_length, s.written, s.name_length);
  // Set after window_at, which may write back the old window and clear the flag. The record itself
  // reaches the index at a later write-back.
  r.state.section_window_flag = WINDOW_MODIFIED;
  note_section_record(r, s);
}

// The upper-case name follows the header and the name as written follows that: for a name of 4
// characters they start 0 and 4 bytes after the header.
void read_key_record(Reader& r, uint32_t offset, KeyRecord& k) {
  const uint8_t* p = window_at(r, Index::keys, offset, KR_HEADER_SIZE);
  ConstBytes h(p, KR_HEADER_SIZE);
  k.offset = offset;
  k.line_start = load_be32(h, KR_LINE_START.offset);
  k.line_end = load_be32(h, KR_LINE_END.offset);
  k.next_key = load_be32(h, KR_NEXT_KEY.offset);
  k.change = load_be32(h, KR_CHANGE.offset);
  k.change_length = load_be32(h, KR_CHANGE_LENGTH.offset);
  k.name_length =
      std::min<uint16_t>(load_be16(h, KR_NAME_LENGTH.offset), static_cast<uint16_t>(MAX_NAME));
  p = window_at(r, Index::keys, offset, k.size());
  std::memcpy(k.upper, p + KR_HEADER_SIZE, k.name_length);
  std::memcpy(k.written, p + KR_HEADER_SIZE + k.name_length, k.name_length);
}

void write_key_record(Reader& r, const KeyRecord& k) {
  uint8_t* p = window_at(r, Index::keys, k.offset, k.size());
  Bytes h(p, k.size());
  store_be32(h, KR_LINE_START.offset, k.line_start);
  store_be32(h, KR_LINE_END.offset, k.line_end);
  store_be32(h, KR_NEXT_KEY.offset, k.next_key);
  store_be32(h, KR_CHANGE.offset, k.change);
  store_be32(h, KR_CHANGE_LENGTH.offset, k.change_length);
  store_be16(h, KR_NAME_LENGTH.offset, k.name_length);
  std::memcpy(p + KR_HEADER_SIZE, k.upper, k.name_length);
  std::memcpy(p + KR_HEADER_SIZE + k.name_length, k.written, k.name_length);
  r.state.key_window_flag = WINDOW_MODIFIED;
}

// Sets the number of the first file without loading it; select_file does that. With three files
// the order is 1, 2, 3 or 3, 2, 1.
void start_search(Reader& r, const Request& request) {
  if (request.get8(INI_SEARCH_ORDER) == 0) {
    r.state.current_file = 1;
    r.state.search_direction = DIRECTION_UP;
  } else {
    r.state.current_file = r.state.file_count;
    r.state.search_direction = DIRECTION_DOWN;
  }
}

// On false current_file stays where it was. Going down stops at 1, since file number 0 stands for
// no file loaded.
bool next_file(Reader& r) {
  if (r.state.search_direction == DIRECTION_UP) {
    if (r.state.current_file >= r.state.file_count) return false;
    ++r.state.current_file;
  } else {
    if (r.state.current_file <= 1) return false;
    --r.state.current_file;
  }
  return true;
}

// A case-insensitive request folds the name here, once, so that it can be compared with the
// upper-case names in the records. The same case setting must then be passed to the search.
void prepare_section_name(Reader& r, const Request& request, const char* tag) {
  uint16_t length = request.get16(INI_TAG_LENGTH);
  if (tag == nullptr) length = 0;
  // Longer names can never match a stored one; keep the length so that nothing does.
  uint16_t copied = std::min<uint16_t>(length, static_cast<uint16_t>(MAX_NAME));
  if (copied > 0) std::memcpy(r.section_name, tag, copied);
  r.section_name_length = length;
  if (!request.case_sensitive()) fold_case(r.section_name, copied);
}

// The full length is kept even when the copy is shortened. find_key compares lengths first and
// gives up on stored lengths above MAX_NAME, so an overlong name matches nothing.
void prepare_key_name(Reader& r, const char* name, uint16_t length, bool case_sensitive) {
  if (name == nullptr) length = 0;
  uint16_t copied = std::min<uint16_t>(length, static_cast<uint16_t>(MAX_NAME));
  if (copied > 0) std::memcpy(r.key_name, name, copied);
  r.key_name_length = length;
  if (!case_sensitive) fold_case(r.key_name, copied);
}

bool find_section(Reader& r, bool case_sensitive, bool include_created) {
  if (r.section_name_length > MAX_NAME) return false;
  uint32_t offset = 0;
  if (!look_up_section(r, case_sensitive, include_created, &offset)) return false;
  read_section_record(r, offset, r.section);
  r.chars.comment = r.section.comment_char;
  return true;
}

// Follows next_key from first_key until a name matches or an offset of 0 ends the chain.
// last_offset receives the last record examined: the match, or the tail of an intact chain when
// nothing matched, or 0 for an empty chain.
bool find_key(Reader& r, uint32_t first_key, bool case_sensitive, bool include_added,
              uint32_t* last_offset) {
  if (last_offset != nullptr) *last_offset = 0;
  uint32_t offset = first_key;
  // A chain is never longer than the index holds records; the bound guards a damaged one.
  uint32_t remaining = r.file.key_end / KR_HEADER_SIZE + 1;
  while (offset != 0 && offset < r.file.key_end && remaining-- > 0) {
    const uint8_t* p = window_at(r, Index::keys, offset, KR_HEADER_SIZE);
    ConstBytes h(p, KR_HEADER_SIZE);
    uint16_t length = load_be16(h, KR_NAME_LENGTH.offset);
    // Taken before the name is fetched, because that window_at may move the window under h.
    uint32_t next = load_be32(h, KR_NEXT_KEY.offset);
    uint32_t line_start = load_be32(h, KR_LINE_START.offset);
    if (length > MAX_NAME) return false;
    if (last_offset != nullptr) *last_offset = offset;
    // A record with line_start 0 counts as added and is passed over unless include_added is set.
    if (length == r.key_name_length && (include_added || line_start != 0)) {
      p = window_at(r, Index::keys, offset, KR_HEADER_SIZE + 2u * length);
      const char* name =
          reinterpret_cast<const char*>(p + KR_HEADER_SIZE) + (case_sensitive ? length : 0);
      if (names_equal(name, r.key_name, length)) {
        read_key_record(r, offset, r.key);
        return true;
      }
    }
    offset = next;
  }
  return false;
}

}  // namespace qb::ini
