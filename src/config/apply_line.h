// Applying one line of the configuration section to the configuration record: the keys
// RESULT, ECHOLOG, LOGNAME, STOREDPROCEDURE, DEBUG, TIMESTAMP and COMMIT-TRACE.
#pragma once

#include <string>

#include "config/config_record.h"
#include "config/line_scanner.h"

namespace qb::config {

// APPLY-LINE: scanner.line holds one marked line. The first word, in any case, selects the
// key; a line whose first word is no key (key=value written without blanks included) is
// ignored silently. A YES/ON/NO/OFF key followed by another word or by none leaves its
// field unchanged and shows message 58, the line and an asterisk line reaching the column
// after the offending word.
//
// A word after the RESULT name that is not ACCUMULATE (a misspelling such as ACUMULATE)
// turns accumulation off as any other word does; it is kept in notes, when given, so
// that the run can say so instead of silently replacing the results file at every run.
struct LineNotes {
  std::string ignored_result_word;  // of the last RESULT line; empty when none
};
void apply_line(LineScanner& scanner, ConfigRecord& record, LineNotes* notes = nullptr);

}  // namespace qb::config
