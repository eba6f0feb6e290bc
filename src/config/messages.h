// The configuration reader's own console output: catalogue look-up (set 1, with the
// "MISSING" fallback), the 400-column display line, and the error report of messages 18
// and 52.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qb::config {

inline constexpr size_t MESSAGE_TEXT_WIDTH = 255;
inline constexpr size_t DISPLAY_LINE_WIDTH = 400;
inline constexpr size_t ERROR_DETAIL_WIDTH = 200;

// Message numbers of set 1 used by the reader.
inline constexpr uint16_t MSG_CONFIGURATION_ERROR = 18;  // heads every error report
inline constexpr uint16_t MSG_INI_FILE_NOT_OPENED = 52;  // also: ini reader not callable
inline constexpr uint16_t MSG_RUN_NUMBERS_IN_USE = 53;   // every run number is taken
inline constexpr uint16_t MSG_BAD_YES_NO_VALUE = 58;
inline constexpr uint16_t MSG_NAME_TOO_LONG = 59;  // a RESULT or LOGNAME name that would be cut

struct MessageText {
  std::array<char, MESSAGE_TEXT_WIDTH> text;
  uint16_t length;
  std::string_view view() const { return {text.data(), length}; }
};

// Message (set 1, number) of the catalogue "qbrn"; "MISSING" when it cannot be found.
MessageText get_message(uint16_t number);

// Shows text as one console line: at most 400 columns, up to its last character that is
// neither a space nor a NUL byte.
void display_line(std::string_view text);

// Shows message 18, then the message number immediately followed by the detail text
// (trailing blanks dropped; nothing appended when the detail is blank).
void show_error(uint16_t message_number, std::string_view detail);

}  // namespace qb::config
