// Support for the qbr tests (see qbr_support.h).
#include "qbr_support.h"

#include <sstream>

#include "collector/entries.h"
#include "commands.h"

namespace qb::qbr::testing {

using collector::testing::Block;
using collector::testing::make_block;

// Drives the collector and the qbr commands inside the test process, so a test can write results
// files and then read back status, output and messages. Hits go straight into each program's
// buffer, and results are complete only after the closing exit call, which a failed assertion
// skips.
void QbrTest::run_programs(const std::vector<ProgramRun>& programs) {
  std::vector<Block> blocks;
  // Reserving up front keeps earlier blocks at their addresses while later programs enter.
  blocks.reserve(programs.size());
  for (const ProgramRun& p : programs) {
    blocks.push_back(make_block(p.mode, p.items, p.timestamp));
    Block& block = blocks.back();
    for (uint32_t i = 0; i < p.entries; ++i) enter_as(p.file_name, block);
    uint8_t* buffer = block.buffer();
    ASSERT_NE(buffer, nullptr) << p.file_name << " was not handed a buffer";
    for (auto [item, count] : p.hits) {
      ASSERT_GE(item, 1u);
      ASSERT_LE(item, p.items);
      if ((p.mode & collector::MODE_MASK) == collector::MODE_BIT_MAP) {
        // Item 1 is the high bit of byte 0; item 10 sets 0x40 in byte 1.
        buffer[(item - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((item - 1) % 8));
      } else {
        Bytes cells(buffer, size_t{p.items} * collector::CELL_SIZE);
        // The count is stored, not added, so an item listed twice keeps its last count.
        store_be24(cells, size_t{item - 1} * collector::CELL_SIZE, count);
      }
    }
  }
  collector::exit_entry();
}

void QbrTest::set_time(int hour, int minute) {
  clock.hour = hour;
  clock.minute = minute;
}

QbrOutcome QbrTest::qbr(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"qbr"};
  // These pointers borrow from args, which outlives the call.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  QbrOutcome outcome;
  outcome.status = run_qbr(static_cast<int>(argv.size()), argv.data(), out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line; empty text gives an empty vector.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace qb::qbr::testing
