// Log file, console lines, catalogue messages and the fatal-error report.
#include "collector/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "collector/state.h"
#include "collector/write_failures.h"
#include "runtime/name_field.h"
#include "runtime/services.h"

namespace qb::collector {
namespace {

constexpr uint8_t DESCRIPTOR_READY = 255;
constexpr uint16_t FATAL_SET = 1;
constexpr uint16_t SHOWN_SET = 3;
constexpr uint16_t AFTER_FATAL_MESSAGE = 19;

struct LogState {
  std::array<char, LOG_LINE_WIDTH> line;
  bool open_flag = false;
  uint8_t descriptor_guard = 0;
  rt::LineFileDescriptor descriptor;
  LogState() { line.fill(' '); }
};

LogState& log_state() {
  static LogState& the_log = *new LogState;  // never destroyed: used at process exit
  return the_log;
}

rt::LineFileDescriptor& descriptor() { return log_state().descriptor; }

// The console shows a text up to its last character that is neither a space nor a NUL.
std::string_view trimmed(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

bool blank(std::string_view text) { return trimmed(text).empty(); }

// The log file's name, for messages about it.
std::string log_name() {
  const LogState& log = log_state();
  return rt::parse_name_field({log.descriptor.name_area, log.descriptor.name_area_length});
}

}  // namespace

std::array<char, LOG_LINE_WIDTH>& log_line() { return log_state().line; }

void set_log_line(std::string_view text) {
  auto& line = log_line();
  line.fill(' ');
  std::memcpy(line.data(), text.data(), std::min(text.size(), LOG_LINE_WIDTH));
}

void set_up_log_descriptor() {
  LogState& log = log_state();
  if (log.descriptor_guard == DESCRIPTOR_READY) return;
  // The name area is the configuration record's field itself, not a copy: the name in
  // effect is whatever the field holds when the file is opened.
  auto& config = state().config;
  log.descriptor = rt::LineFileDescriptor{};
  log.descriptor.name_area =
      reinterpret_cast<const char*>(config.data()) + config::CFG_LOG_NAME.offset;
  log.descriptor.name_area_length = config::CFG_LOG_NAME.width;
  log.descriptor.record_area = log.line.data();
  log.descriptor.record_length = LOG_LINE_WIDTH;
  log.descriptor_guard = DESCRIPTOR_READY;
}

void open_log_file() {
  LogState& log = log_state();
  if (log.open_flag) return;
  set_up_log_descriptor();
  // The end of a run clears the flag but closes the file only under the log-file
  // setting, so a log opened for DEBUG alone is still held here. Opening over it would
  // fail and leave this run's lines going to the earlier run's file.
  if (descriptor().open_state != -1) close_log_file();
  state().return_code = rt::extfh(rt::OP_OPEN_EXTEND, descriptor());
  log.open_flag = descriptor().file_status[0] == '0';
}

void close_log_file() {
  set_up_log_descriptor();
  state().return_code = rt::extfh(rt::OP_CLOSE, descriptor());
  if (line_file_failed(state().return_code)) note_write_failure(log_name(), state().return_code);
}

bool log_open_flag() { return log_state().open_flag; }

void clear_log_open_flag() { log_state().open_flag = false; }

void write_log_record() {
  set_up_log_descriptor();
  state().return_code = rt::extfh(rt::OP_WRITE, descriptor());
  if (line_file_failed(state().return_code)) note_write_failure(log_name(), state().return_code);
}

void emit_log_line() {
  if (cfg(config::CFG_ECHOLOG)) display_line({log_line().data(), LOG_LINE_WIDTH});
  if (cfg(config::CFG_LOG_FILE)) write_log_record();
}

void write_log_line() {
  emit_log_line();
  log_line().fill(' ');
}

void display_line(std::string_view text) {
  rt::display(trimmed(text.substr(0, std::min(text.size(), DISPLAY_LINE_WIDTH))));
}

Message get_message(uint16_t set, uint16_t number) {
  Message message;
  message.text.fill(' ');
  message.length = 0;
  rt::Status status = rt::nls_get_msg("qbrn", set, number, message.text.data(), MESSAGE_TEXT_WIDTH,
                                      &message.length);
  state().return_code = status;
  if (status != rt::OK) {
    constexpr std::string_view missing = "MISSING";
    message.text.fill(' ');
    std::memcpy(message.text.data(), missing.data(), missing.size());
    message.length = static_cast<uint16_t>(missing.size());
  }
  message.length = std::min<uint16_t>(message.length, MESSAGE_TEXT_WIDTH);
  return message;
}

void show_message(uint16_t number) { display_line(get_message(SHOWN_SET, number).view()); }

void fatal_error(uint16_t message_number, uint32_t error_code, std::string_view detail_line) {
  Message message = get_message(FATAL_SET, message_number);
  display_line(message.view());
  if (!blank(detail_line)) display_line(detail_line);
  // Both records go to the log whatever the log-file setting is; while the file is not
  // open they are lost without error.
  set_log_line(message.view());
  write_log_record();
  set_log_line(get_message(FATAL_SET, AFTER_FATAL_MESSAGE).view());
  write_log_record();
  // The error code is the exit status, so that scripts see the run failed (the status of
  // the last catalogue look-up would be 0 whenever the catalogue is in place).
  rt::stop_run(static_cast<int32_t>(error_code));
}

std::string program_word_detail(uint32_t error_code) {
  char digits[6];
  std::snprintf(digits, sizeof digits, "%05u", error_code % 100000);
  return std::string("QUILBRANE ") + " " + digits;
}

void clean_up() {
  if (descriptor().open_state != -1) close_log_file();
}

void reset_log_state() { log_state() = LogState{}; }

}  // namespace qb::collector
