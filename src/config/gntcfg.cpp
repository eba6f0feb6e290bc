// The configuration reader's main sequence and its storage: environment variable, ini
// file open, the section read line by line, name settling, close and cancel of the ini
// reader, and the record copied back on every way out.
#include "config/gntcfg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "config/apply_line.h"
#include "config/config_record.h"
#include "config/ini_request.h"
#include "config/line_scanner.h"
#include "config/messages.h"
#include "config/run_naming.h"

namespace qb::config {

namespace {

constexpr std::string_view ENVIRONMENT_NAME = "QUILBRANE";

// The reader's working storage. Cancelling the program brings it back to these initial
// values.
// The log file's record width, as the collector writes it.
constexpr size_t LOG_NOTE_WIDTH = 80;

struct ReaderStorage {
  ConfigRecord record{};
  LineScanner scanner;  // its line buffer first receives the variable's value
  std::array<char, INI_FILE_NAME_WIDTH> ini_file_name;
  IniRequest ini_request{};
  std::array<char, INI_TAG_WIDTH> ini_tag;
  NameSplitter splitter;
  LineNotes notes;
  int32_t return_code = 0;

  ReaderStorage() {
    ini_file_name.fill(' ');
    ini_tag.fill(' ');
    std::memcpy(ini_tag.data(), CONFIG_SECTION.data(), CONFIG_SECTION.size());
  }
};

ReaderStorage& storage() {
  static ReaderStorage& instance = *new ReaderStorage;  // never destroyed: used at process exit
  return instance;
}

void reset_storage() { storage() = ReaderStorage(); }

uint16_t ini_status(const ReaderStorage& s) { return load_native16(s.ini_request, INI_STATUS); }

// Calls the ini reader with the request, the tag and the given item; false when it cannot
// be called.
bool call_ini_reader(ReaderStorage& s, char* item) {
  void* parameters[] = {s.ini_request.data(), s.ini_tag.data(), item};
  qb::rt::Status status = qb::rt::call_program(INI_READER_PROGRAM, parameters);
  s.return_code = static_cast<int32_t>(status);
  return status == qb::rt::OK;
}

// The ini reader could not be called: message 52 without a name. The settings applied so
// far stand; the collector is not disabled.
void report_ini_reader_not_callable(ReaderStorage& s) {
  store_native16(s.ini_request, INI_STATUS, 1);
  show_error(MSG_INI_FILE_NOT_OPENED, "");
}

// READ-LINE: the function code is already in the request. False when the ini reader could
// not be called (reported).
bool read_line(ReaderStorage& s) {
  store_native16(s.ini_request, INI_TEXT_LENGTH, LINE_BUFFER_WIDTH);
  s.scanner.line.fill(' ');
  store_native16(s.ini_request, INI_TAG_LENGTH, CONFIG_SECTION.size());
  if (!call_ini_reader(s, s.scanner.line.data())) {
    report_ini_reader_not_callable(s);
    return false;
  }
  mark_line_end(s.scanner.line);
  s.scanner.line_cut = load_native16(s.ini_request, INI_TEXT_LENGTH) >= INI_LINE_LIMIT;
  return true;
}

// The ini file name: the variable's value in double quotation marks, cut to 265 columns
// (a value longer than 263 characters loses its closing mark).
void build_ini_file_name(ReaderStorage& s) {
  size_t length = last_significant_column(s.scanner.line);
  s.ini_file_name.fill(' ');
  s.ini_file_name[0] = '"';
  size_t n = std::min(length, INI_FILE_NAME_WIDTH - 1);
  std::memcpy(s.ini_file_name.data() + 1, s.scanner.line.data(), n);
  if (1 + n < INI_FILE_NAME_WIDTH) s.ini_file_name[1 + n] = '"';
}

// Leading "./" removed from both names, the results name numbered (ACCUMULATE off) or its
// directory created, then the log name's directory created.
void settle_names(ReaderStorage& s) {
  ConfigRecord& r = s.record;
  std::span<char, NAME_WIDTH> result = name_field(r, CFG_RESULT);
  std::span<char, NAME_WIDTH> log_name = name_field(r, CFG_LOG_NAME);
  remove_leading_dot_slash(as_bytes(result.data(), result.size()));
  remove_leading_dot_slash(as_bytes(log_name.data(), log_name.size()));
  if (r[CFG_ACCUMULATE] == 0) {
    if (number_results_name(s.splitter, result) == NumberingOutcome::all_in_use) {
      // Creating the results file anew would overwrite a run that is already there: record
      // nothing instead, and say why.
      r[CFG_DISABLED] = 1;
      show_error(MSG_RUN_NUMBERS_IN_USE, load_text(r, CFG_RESULT));
    }
  } else {
    create_name_directory(s.splitter, result);
  }
  create_name_directory(s.splitter, log_name);
}

// A misspelt ACCUMULATE leaves accumulation off, as the line says, but every run would
// then replace the results file and lose the runs before it without a word: the run says
// so once, on the console and in the log file (when there is one).
void report_ignored_result_word(ReaderStorage& s) {
  const std::string& word = s.notes.ignored_result_word;
  if (word.empty() || s.record[CFG_DISABLED] != 0) return;
  display_line("QUILBRANE: the word " + word +
               " after the RESULT name is not ACCUMULATE, so accumulation is off: each run "
               "replaces the results file");
  if (s.record[CFG_LOG_FILE] == 0) return;
  std::string text = "RESULT: " + word + " is not ACCUMULATE, accumulation is off";
  text.resize(LOG_NOTE_WIDTH, ' ');
  std::span<char, NAME_WIDTH> log_name = name_field(s.record, CFG_LOG_NAME);
  qb::rt::LineFileDescriptor log;
  log.name_area = log_name.data();
  log.name_area_length = log_name.size();
  log.record_area = text.data();
  log.record_length = text.size();
  // Best effort, as every log write: a log that cannot be opened loses the line.
  if (qb::rt::extfh(qb::rt::OP_OPEN_EXTEND, log) == qb::rt::OK && log.file_status[0] == '0') {
    qb::rt::extfh(qb::rt::OP_WRITE, log);
    qb::rt::extfh(qb::rt::OP_CLOSE, log);
  }
}

// The main sequence on the working copy of the record; returns early where loading stops.
void load(ReaderStorage& s) {
  s.notes = {};
  std::string value;
  qb::rt::Status env_status = qb::rt::get_env(ENVIRONMENT_NAME, &value);
  s.return_code = static_cast<int32_t>(env_status);
  if (env_status != qb::rt::OK) {
    s.record[CFG_DISABLED] = 1;
    return;
  }
  s.scanner.line.fill(' ');
  std::memcpy(s.scanner.line.data(), value.data(), std::min(value.size(), LINE_BUFFER_WIDTH));
  build_ini_file_name(s);

  s.ini_request.fill(0);
  store_native16(s.ini_request, INI_REQUEST_LENGTH, INI_REQUEST_SIZE);
  store_native16(s.ini_request, INI_FUNCTION, INI_OPEN_FOR_READING);
  s.ini_request[INI_FILE_NUMBER] = 1;
  store_native16(s.ini_request, INI_TEXT_LENGTH, INI_FILE_NAME_WIDTH);
  if (!call_ini_reader(s, s.ini_file_name.data())) {
    report_ini_reader_not_callable(s);
    return;
  }
  if (ini_status(s) != 0) {
    s.record[CFG_DISABLED] = 1;
    show_error(MSG_INI_FILE_NOT_OPENED,
               std::string_view(s.ini_file_name.data(), ERROR_DETAIL_WIDTH));
    return;
  }

  store_native16(s.ini_request, INI_FUNCTION, INI_FIRST_SECTION_LINE);
  if (!read_line(s)) return;
  while (ini_status(s) == 0) {
    apply_line(s.scanner, s.record, &s.notes);
    store_native16(s.ini_request, INI_FUNCTION, INI_NEXT_SECTION_LINE);
    if (!read_line(s)) return;
  }

  settle_names(s);
  report_ignored_result_word(s);

  store_native16(s.ini_request, INI_FUNCTION, INI_CLOSE);
  if (!read_line(s)) return;
  s.return_code = static_cast<int32_t>(qb::rt::cancel_program(INI_READER_PROGRAM));
}

int32_t gntcfg_entry(std::span<void* const> parameters) {
  if (parameters.empty() || parameters[0] == nullptr) return 0;
  return gntcfg(static_cast<uint8_t*>(parameters[0]));
}

}  // namespace

qb::rt::ProgramDefinition program_definition() {
  return {"gntcfg", &gntcfg_entry, &reset_storage, nullptr};
}

int32_t gntcfg(uint8_t* config_record) {
  ReaderStorage& s = storage();
  std::memcpy(s.record.data(), config_record, CONFIG_RECORD_SIZE);
  load(s);
  std::memcpy(config_record, s.record.data(), CONFIG_RECORD_SIZE);
  return s.return_code;
}

}  // namespace qb::config
