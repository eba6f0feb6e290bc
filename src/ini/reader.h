// The reader's own storage, kept across calls while qzini stays loaded, and the
// operations the parts of the reader share: context binding, file selection, index
// access through the windows, the search order and the section and key lookups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ini/layout.h"
#include "ini/request.h"
#include "runtime/services.h"

namespace qb::ini {

// The line buffer holds up to 256 characters of a line and the comment character that
// the line reader appends after them.
inline constexpr uint16_t LINE_CAPACITY = 256;

struct SectionRecord {
  uint32_t offset = 0;  // where the record lies in the section index
  uint32_t body_start = 0;
  uint32_t first_key = 0;
  uint32_t line_count = 0;
  uint32_t body_length = 0;
  uint32_t change = 0;
  uint16_t name_length = 0;
  uint8_t changed = 0;
  char comment_char = ';';
  char upper[MAX_NAME] = {};
  char written[MAX_NAME] = {};
  uint32_t size() const { return SR_HEADER_SIZE + 2u * name_length; }
  bool created() const { return body_start == CREATED_BODY_START; }
};

struct KeyRecord {
  uint32_t offset = 0;  // where the record lies in the key index; 0 none
  uint32_t line_start = 0;
  uint32_t line_end = 0;
  uint32_t next_key = 0;
  uint32_t change = 0;
  uint32_t change_length = 0;
  uint16_t name_length = 0;
  char upper[MAX_NAME] = {};
  char written[MAX_NAME] = {};
  uint32_t size() const { return KR_HEADER_SIZE + 2u * name_length; }
  bool added() const { return line_start == 0; }
};

// The state of one file of a context, as its file entry holds it.
struct FileState {
  char name[NAME_FIELD_SIZE] = {};
  rt::FileHandle handle = 0;
  uint32_t section_end = 0;
  uint32_t key_end = KEY_INDEX_START;
  uint32_t size = 0;
  uint16_t section_index = 0;
  uint16_t key_index = 0;
  char open_char = '[';
  char close_char = ']';
  char comment_char = ';';
  bool ends_at_mark = false;
};

// The context state, as the context memory holds it between calls.
struct ContextState {
  uint32_t output_handle = 0;
  uint32_t buffer_offset = 0;
  uint32_t buffer_count = 0;
  uint32_t line_start = 0;
  uint32_t line_end = 0;
  uint16_t change_store = 0;
  uint16_t current_file = 0;
  uint16_t scan_position = 1;
  uint16_t buffer_position = 1;
  uint8_t open_mode = MODE_READ;
  uint8_t file_count = 0;
  uint8_t search_direction = DIRECTION_UP;
  uint8_t section_window_flag = WINDOW_CLEAN;
  uint8_t key_window_flag = WINDOW_CLEAN;
  uint8_t output_blank_flag = FLAG_YES;
  uint32_t change_store_end = 1;
};

// The special characters in force while a file or section is read.
struct SpecialChars {
  char open = '[';
  char close = ']';
  char comment = ';';
};

struct Window {
  uint32_t start = 0;
  bool valid = false;
};

enum class Index { sections, keys };

// What the continuing functions (11, 13, 14, 23, 31) carry on from besides the context
// state: the line last read, the requested names and the records last read. The reader
// keeps one for each open context, so that calls on other contexts in between (an open
// included, whose indexing reads lines) leave it as it was.
struct Continuation {
  char line[LINE_CAPACITY + 1] = {};
  uint16_t line_length = 0;
  bool have_line = false;
  uint32_t read_began = 0;
  char section_name[MAX_NAME + 1] = {};
  uint16_t section_name_length = 0;
  char key_name[MAX_NAME + 1] = {};
  uint16_t key_name_length = 0;
  SectionRecord section;
  KeyRecord key;
};

// The section records of one file of a context by name, so that a section is found
// without scanning the index (name_index.cpp): for each name, the first record in index
// order, and the first that is not created by an update. It covers the first `end` bytes
// of the section index.
struct SectionNames {
  static constexpr uint32_t NONE = UINT32_MAX;
  struct Firsts {
    uint32_t any = NONE;
    uint32_t read_from_file = NONE;  // not created by an update (CREATED_BODY_START)
  };
  uint32_t end = 0;
  bool complete = false;  // false: built again from the index at the next look-up
  std::unordered_map<std::string, Firsts> upper;    // by upper-cased name
  std::unordered_map<std::string, Firsts> written;  // by name as written
};

struct Reader {
  const char* identification = nullptr;
  int32_t return_code = 0;
  std::vector<uint32_t> open_contexts;  // handles returned by opens and not yet closed

  // The context of the current call.
  uint32_t context = 0;
  uint8_t* memory = nullptr;
  ContextState state;

  // The file whose state is loaded, and of which context.
  uint32_t loaded_context = 0;
  uint16_t loaded_file = 0;
  FileState file;
  SpecialChars chars;
  Window section_window;
  Window key_window;

  // Line reader.
  uint64_t read_position = 0;
  bool end_of_file = false;
  char line[LINE_CAPACITY + 1] = {};
  uint16_t line_length = 0;
  bool have_line = false;   // the line buffer holds the line last read
  uint32_t read_began = 0;  // file position where the last read began

  // While a file is indexed (one call, reading it from start to end), the I/O buffer is
  // filled from a larger block read ahead rather than by a read of its own each time.
  bool reading_ahead = false;
  std::vector<uint8_t> ahead;
  uint64_t ahead_start = 0;
  uint32_t ahead_count = 0;

  // Requested names and the records last read.
  char section_name[MAX_NAME + 1] = {};
  uint16_t section_name_length = 0;
  char key_name[MAX_NAME + 1] = {};
  uint16_t key_name_length = 0;
  SectionRecord section;
  KeyRecord key;

  // The context whose continuation the fields above hold, and those of the other open
  // contexts, set aside until their next call.
  uint32_t continuing_context = 0;
  std::vector<std::pair<uint32_t, Continuation>> parked;

  // Write-back.
  uint64_t output_position = 0;
  char temporary_name[NAME_FIELD_SIZE] = {};

  // Section look-up by name, per context and file number (see section_names_key).
  std::unordered_map<uint64_t, SectionNames> section_names;
};

// The reader's storage; reset_reader brings it back to its initial state.
Reader& reader();
void reset_reader();

// ---- Contexts (context.cpp) -----------------------------------------------------------
// Binds the call to the context named by handle and loads its saved state. False when
// the handle is not a context this reader opened and has not closed.
bool begin_context_call(Reader& r, uint32_t handle);
// Writes back modified windows and saves the file and context state into the context.
void end_context_call(Reader& r);
// Makes the line buffer, requested names and last records those of the context handle:
// the current ones are set aside for their own context, and handle's are brought back
// (fresh ones for a context new to the reader).
void switch_continuation(Reader& r, uint32_t handle);
// Forgets the continuation of a context being closed.
void drop_continuation(Reader& r, uint32_t handle);
// Makes file_number (1-based) of the current context the loaded file.
void select_file(Reader& r, uint16_t file_number);
// Writes modified windows back to their index.
void flush_windows(Reader& r);
// The context memory's I/O buffer.
uint8_t* io_buffer(Reader& r);
// Stores the loaded file's state into its file entry.
void save_file_entry(Reader& r);
void load_file_entry(const uint8_t* memory, uint16_t file_number, FileState& out);
void store_file_entry(uint8_t* memory, uint16_t file_number, const FileState& in);
void load_context_state(const uint8_t* memory, ContextState& out);
void store_context_state(uint8_t* memory, const ContextState& in);

// Positions the window of an index so that [offset, offset + length) lies within it and
// returns the window bytes at offset.
uint8_t* window_at(Reader& r, Index which, uint32_t offset, uint32_t length);
// Index records, read and written through the 1024-byte windows.
void read_section_record(Reader& r, uint32_t offset, SectionRecord& out);
void write_section_record(Reader& r, const SectionRecord& record);
void read_key_record(Reader& r, uint32_t offset, KeyRecord& out);
void write_key_record(Reader& r, const KeyRecord& record);

// Search order over the files of the context.
void start_search(Reader& r, const Request& request);
bool next_file(Reader& r);

// Prepares the requested section name from INI-TAG (upper-cased unless case-sensitive).
void prepare_section_name(Reader& r, const Request& request, const char* tag);
// Prepares a requested key name.
void prepare_key_name(Reader& r, const char* name, uint16_t length, bool case_sensitive);
// Looks the requested section up in the loaded file; on a match r.section holds it and
// the section's comment character is in force. Sections created by an update are found
// only when include_created.
bool find_section(Reader& r, bool case_sensitive, bool include_created);
// Walks the key chain from first_key for the requested key; on a match r.key holds it.
// *last_offset (when given) receives the offset of the last record visited, 0 if none.
bool find_key(Reader& r, uint32_t first_key, bool case_sensitive, bool include_added,
              uint32_t* last_offset);

// ---- Section look-up by name (name_index.cpp) -----------------------------------------
// Keeps the loaded file's look-up current with a section record just written to its
// index: a record at offset 0 starts a new index, one at the end is added.
void note_section_record(Reader& r, const SectionRecord& record);
// The offset of the first section record, in index order, whose name (upper-cased unless
// case_sensitive) is the requested one and that is not created by an update unless
// include_created; false when there is none. Answers what a scan of the loaded file's
// index from its start answers, stopping where the index is damaged.
bool look_up_section(Reader& r, bool case_sensitive, bool include_created, uint32_t* offset);
// Forgets the look-ups of a context being closed.
void forget_section_names(Reader& r, uint32_t context);

// ---- Line reader (line_reader.cpp) ----------------------------------------------------
// Positions the line reader at offset. expected_length, when not 0, is how long the line
// there was when the file was indexed: only that much is read at first (a single value
// line of a look-up rather than a whole buffer), the rest as reading goes on.
void position_reader(Reader& r, uint32_t offset, uint32_t expected_length = 0);
// Delivers the next line that is neither empty, blank nor a comment line into r.line;
// false at the end of the file.
bool read_line(Reader& r);
// Sets the scan position to the first non-blank column of the line and returns it.
uint16_t skip_blanks(Reader& r);
bool is_section_line(Reader& r);
// The line begins in column 1 with the word.
bool line_begins_with(const Reader& r, std::string_view word);
void apply_tag_indicator(Reader& r);
void apply_comment_indicator(Reader& r);
// The section name of a section line into out (MAX_NAME characters); returns its length.
uint16_t extract_section_name(Reader& r, char* out);
// For a key line, the first column of the key name and its length; false for other lines.
bool parse_key_line(Reader& r, uint16_t* first_column, uint16_t* name_length);
// The value of the key line in the line buffer (between "=" and the comment character).
std::string_view line_value(Reader& r);
// The text of a delivered line after the backslash and comment rules.
uint16_t line_text(Reader& r, char* out);

// ---- Opening and closing (open.cpp) ---------------------------------------------------
// Locates a 265-character name (COBDIR fallback for bare names); expanded_out receives the
// name to use. False when the file exists nowhere (expanded_out then holds the given
// name with its variables expanded).
bool locate_ini_file(const char* name, char* expanded_out);
// Makes a newly opened file the loaded file of the current context.
void begin_new_file(Reader& r, uint16_t file_number, const char* expanded, rt::FileHandle h);
// Builds the section and key indexes of the loaded file.
void index_file(Reader& r);
void open_context(Reader& r, Request& request, const char* item, bool for_update);
void close_context(Reader& r, Request& request);

// ---- Reading functions (lookup.cpp) ---------------------------------------------------
void first_line(Reader& r, Request& request, const char* tag, char* item);
void next_line(Reader& r, Request& request, char* item);
void read_list(Reader& r, Request& request, const char* tag);
void continue_list(Reader& r, Request& request);
void next_file_list(Reader& r, Request& request);
void key_value(Reader& r, Request& request, const char* tag, const char* item, char* value);
void first_key(Reader& r, Request& request, const char* tag, char* item, char* value);
void next_key(Reader& r, Request& request, char* item, char* value);
void key_values(Reader& r, Request& request, const char* tag, const char* item);
void first_section(Reader& r, Request& request, char* tag);
void next_section(Reader& r, Request& request, char* tag);

}  // namespace qb::ini
