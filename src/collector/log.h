// Log and console: the 80-character log line, the 400-character display line, the log
// file through the line-sequential file handler, catalogue messages with their "MISSING"
// fallback, and the fatal-error report that ends the run unit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::collector {

inline constexpr size_t LOG_LINE_WIDTH = 80;
inline constexpr size_t DISPLAY_LINE_WIDTH = 400;
inline constexpr size_t MESSAGE_TEXT_WIDTH = 255;

// LOG-LINE: callers fill it (text left-justified, rest spaces) and then write it.
std::array<char, LOG_LINE_WIDTH>& log_line();
// LOG-LINE := text, space-padded (cut to 80).
void set_log_line(std::string_view text);

// Set up the log file descriptor once per process (every named entry calls this first).
void set_up_log_descriptor();
void open_log_file();  // opens for extension; log_open_flag() tells whether it worked
void close_log_file();
bool log_open_flag();
void clear_log_open_flag();
void write_log_record();  // LOG-LINE as one record; no effect while closed
void emit_log_line();     // console when ECHOLOG, log file when the log-file setting
void write_log_line();    // emit_log_line, then LOG-LINE := spaces

// Shows text on the console as one line (up to its last non-space, non-NUL character).
void display_line(std::string_view text);

struct Message {
  std::array<char, MESSAGE_TEXT_WIDTH> text;
  uint16_t length;
  std::string_view view() const { return {text.data(), length}; }
};
// GET-MESSAGE (set, number) from catalogue "qbrn"; "MISSING" when it cannot be found.
Message get_message(uint16_t set, uint16_t number);
// Console only: message of set 3.
void show_message(uint16_t number);

// FATAL-ERROR: message of set 1 and an error code; detail line as given (blank = none).
// Reports on the console and in the log, then ends the run unit with a non-zero exit
// status. Never returns.
[[noreturn]] void fatal_error(uint16_t message_number, uint32_t error_code,
                              std::string_view detail_line);
// Detail line of a raiser that reports with its own program word: "QUILBRANE  00003".
std::string program_word_detail(uint32_t error_code);

// Clean-up entry: close the log file if the handler still has it open.
void clean_up();

// Back to the state at load (part of reset_state; closes nothing): LOG-LINE blank,
// LOG-OPEN-FLAG 0, the descriptor to be set up again.
void reset_log_state();

}  // namespace qb::collector
