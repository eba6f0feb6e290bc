// One configuration line applied to the record.
#include "config/apply_line.h"

#include <algorithm>
#include <optional>
#include <string>

#include "config/ini_request.h"
#include "config/messages.h"
#include "config/run_naming.h"

namespace qb::config {

namespace {

struct YesNoKey {
  std::string_view key;
  size_t field;
};
constexpr YesNoKey YES_NO_KEYS[] = {
    {"ECHOLOG", CFG_ECHOLOG},     {"STOREDPROCEDURE", CFG_STORED_PROCEDURE}, {"DEBUG", CFG_DEBUG},
    {"TIMESTAMP", CFG_TIMESTAMP}, {"COMMIT-TRACE", CFG_COMMIT_TRACE},
};

void report_bad_value(const LineScanner& scanner) {
  display_line(get_message(MSG_BAD_YES_NO_VALUE).view());
  display_line(scanner.line_text());
  display_line(std::string(std::min<size_t>(scanner.scan_position, DISPLAY_LINE_WIDTH), '*'));
}

// READ-YES-NO: 1 for YES or ON, 0 for NO or OFF; any other word, or none, is reported and
// gives no value.
std::optional<uint8_t> read_yes_no(LineScanner& scanner) {
  scanner.next_keyword();
  if (scanner.token_is("YES") || scanner.token_is("ON")) return 1;
  if (scanner.token_is("NO") || scanner.token_is("OFF")) return 0;
  report_bad_value(scanner);
  return std::nullopt;
}

// A name that does not fit: cutting it would name another file, so the line is ignored and
// shown.
void report_name_too_long(const LineScanner& scanner) {
  display_line(get_message(MSG_NAME_TOO_LONG).view());
  display_line(scanner.line_text());
}

// Stores the word as the name, <PID> expanded; false (reported, nothing stored) when the
// word or its expansion does not fit the field whole.
bool store_name(ConfigRecord& record, Field field, const LineScanner& scanner) {
  ExpandedValue value = expand_pid(scanner.token_text());
  if (scanner.word_may_be_cut(INI_LINE_LIMIT) || value.cut) {
    report_name_too_long(scanner);
    return false;
  }
  store_text(record, field, value.view());
  return true;
}

void apply_result(LineScanner& scanner, ConfigRecord& record, LineNotes* notes) {
  scanner.next_result_word();
  if (!store_name(record, CFG_RESULT, scanner)) return;
  record[CFG_ACCUMULATE] = 0;
  scanner.next_keyword();
  if (scanner.token_length != 0 && scanner.token_is("ACCUMULATE")) record[CFG_ACCUMULATE] = 1;
  if (notes) {
    notes->ignored_result_word =
        scanner.token_length != 0 && record[CFG_ACCUMULATE] == 0 ? scanner.token_text() : "";
  }
}

void apply_logname(LineScanner& scanner, ConfigRecord& record) {
  scanner.next_word();
  if (scanner.token_length != 0 && !store_name(record, CFG_LOG_NAME, scanner)) return;
  record[CFG_LOG_FILE] = 1;
}

}  // namespace

void apply_line(LineScanner& scanner, ConfigRecord& record, LineNotes* notes) {
  scanner.scan_position = 1;
  scanner.next_keyword();
  if (scanner.token_is("RESULT")) return apply_result(scanner, record, notes);
  if (scanner.token_is("LOGNAME")) return apply_logname(scanner, record);
  for (const YesNoKey& key : YES_NO_KEYS) {
    if (!scanner.token_is(key.key)) continue;
    if (std::optional<uint8_t> flag = read_yes_no(scanner)) record[key.field] = *flag;
    return;
  }
}

}  // namespace qb::config
