// Support for the qbr tests: real collector runs that write results files (the
// collector's own test fixture, with its fixed clock and chosen program identities), and
// qbr's commands run in-process with their output, messages and exit status.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "collector_support.h"

namespace qb::qbr::testing {

// One program of a run: its file name, mode, item count, the entries into it, and the
// items it executed with how often (bit maps only record that they ran).
struct ProgramRun {
  std::string file_name;
  uint8_t mode = collector::MODE_COUNTS;
  uint32_t items = 0;
  std::vector<std::pair<uint32_t, uint32_t>> hits;  // (item from 1, count)
  uint32_t entries = 1;
  std::string timestamp = std::string(collector::testing::DEFAULT_TIMESTAMP);
};

struct QbrOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

class QbrTest : public collector::testing::CollectorTest {
 public:
  // A whole run of the collector: every program enters (registering on the first
  // entry), records its hits in the buffer it was handed, then the run ends as at the
  // end of the run unit. The configuration must be set first.
  void run_programs(const std::vector<ProgramRun>& programs);
  // The clock of the next run: hours:minutes on the fixture's date.
  void set_time(int hour, int minute);

  // qbr with the given arguments (without the program name).
  QbrOutcome qbr(const std::vector<std::string>& args);
};

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace qb::qbr::testing
