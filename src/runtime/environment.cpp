// Environment variables, console display, date and time, pauses and the process identifier:
// what every platform shares; the system's own calls are in system_posix.cpp and system_win.cpp.
#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/real_services.h"

namespace qb::rt {
namespace {

// Fills width characters from the right, so value 7 with width 2 gives "07". Digits beyond the
// width are dropped, and no terminating null is written.
void put_digits(char* out, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The characters the console is shown escaped: C0 controls and DEL.
bool is_control(char c) {
  // Where char is signed, a byte such as 0xC3 would be negative and pass the test below 0x20. The
  // cast keeps UTF-8 text from being escaped.
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

Status get_env(std::string_view name, std::string* value) {
  size_t end = name.find_last_not_of(std::string_view(" \0", 2));
  std::string key(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
  if (key.empty() || value == nullptr) return BAD_PARAMETER;
  return system_env(key, value);
}

// Returns the longest run of whole pieces from the start of text that fits in width. With width 5,
// "abc" followed by byte 0x01 gives "abc", since the four characters of "\x01" would make 7.
std::string escape_controls(std::string_view text, size_t width) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    std::string piece(1, c);
    if (c == '\t') {
      piece = "\\t";
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (is_control(c)) {
      // The high half of the byte comes first: 0x1B gives "\x1B".
      piece = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xF]};
    }
    // An escape that does not fit is left out whole rather than shown in part.
    if (shown.size() + piece.size() > width) break;
    shown += piece;
  }
  return shown;
}

void display(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), is_control)) {
    services().display(text);
    return;
  }
  // Escapes make the text longer, so the limit is the larger of its original length and
  // DISPLAY_WIDTH; what exceeds that is cut at the end.
  services().display(escape_controls(text, std::max(text.size(), DISPLAY_WIDTH)));
}

void real_display(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Writes exactly six characters without a terminator; the year keeps its last two digits.
void current_date(char* yymmdd) {
  LocalTime now = services().clock();
  put_digits(yymmdd, now.year % 100, 2);
  put_digits(yymmdd + 2, now.month, 2);
  put_digits(yymmdd + 4, now.day, 2);
}

void current_time(char* hhmmsshh) {
  // The clock is read once, so the four fields belong to the same moment even when a second or
  // hour is just ending.
  LocalTime now = services().clock();
  put_digits(hhmmsshh, now.hour, 2);
  put_digits(hhmmsshh + 2, now.minute, 2);
  put_digits(hhmmsshh + 4, now.second, 2);
  put_digits(hhmmsshh + 6, now.hundredths, 2);
}

void sleep_ms(uint32_t milliseconds) { services().sleep(milliseconds); }

uint32_t current_process_id() { return services().process_id(); }

}  // namespace qb::rt
