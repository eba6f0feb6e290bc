// Console messages of the configuration reader.
#include "config/messages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "config/line_scanner.h"
#include "runtime/services.h"

namespace qb::config {

namespace {
// Message texts are looked up by get_message and shown through display_line; show_error uses both,
// printing the heading line first and then the numbered message with its detail. A failed look-up
// still yields a text, so callers get something to show without testing a status.
constexpr uint16_t MESSAGE_SET = 1;
constexpr std::string_view MISSING_TEXT = "MISSING";
}  // namespace

MessageText get_message(uint16_t number) {
  MessageText message;
  message.text.fill(' ');
  uint16_t length = 0;
  qb::rt::Status status = qb::rt::nls_get_msg("qbrn", MESSAGE_SET, number, message.text.data(),
                                              MESSAGE_TEXT_WIDTH, &length);
  if (status != qb::rt::OK) {
    message.text.fill(' ');
    std::memcpy(message.text.data(), MISSING_TEXT.data(), MISSING_TEXT.size());
    length = static_cast<uint16_t>(MISSING_TEXT.size());
  }
  // Keeps view() inside the array whatever length was reported.
  message.length = std::min<uint16_t>(length, MESSAGE_TEXT_WIDTH);
  return message;
}

void display_line(std::string_view text) {
  text = text.substr(0, std::min(text.size(), DISPLAY_LINE_WIDTH));
  // Cutting to 400 columns comes first, so blanks that the cut leaves at the end are trimmed as
  // well.
  qb::rt::display(text.substr(0, last_significant_column(text)));
}

void show_error(uint16_t message_number, std::string_view detail) {
  display_line(get_message(MSG_CONFIGURATION_ERROR).view());
  std::string line(get_message(message_number).view());
  detail = detail.substr(0, std::min(detail.size(), ERROR_DETAIL_WIDTH));
  bool blank_detail = std::all_of(detail.begin(), detail.end(), [](char c) { return c == ' '; });
  if (!blank_detail) line.append(detail);
  display_line(line);
}

}  // namespace qb::config
