// Support for the qbcobc end-to-end tests: compiling with cobc and qbcobc, running the
// results as processes with or without the recorder, reading maps, results entries and
// the expected counts written in the test programs' comments.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "block_map.h"
#include "process.h"

namespace qb::qbcobc::e2e {

bool cobol_available();
inline constexpr const char* NO_COBC = "cobc (GnuCOBOL) not found: qbcobc tests skipped";

std::string programs_dir();
std::string program(const std::string& name);  // programs_dir() + "/" + name
std::string cobc();
std::string qbcobc();
std::string library();

struct Environment {
  std::map<std::string, std::string> set;
  std::vector<std::string> unset;
};

// Runs argv in dir with the environment changes; QUILBRANE and COB_PRE_LOAD are always
// removed first unless set here.
qb::qbcobc::RunResult run_in(const std::string& dir, const std::vector<std::string>& argv,
                                    const Environment& env = {});

// The environment of a recorded run: the library preloaded, an ini file in dir that
// names `results` (relative to the run's directory) and turns the console summary off
// and time stamps on.
Environment recording(const std::string& dir, const std::string& results = "results.qbr",
                      const std::string& more_ini_lines = "");

// One results entry, decoded.
struct Entry {
  std::string program;
  std::string timestamp;
  uint32_t item_count = 0;
  uint32_t call_count = 0;
  uint8_t mode = 0;
  std::vector<uint32_t> counts;  // 3-byte cells
};

// Every entry of a results file; a file that does not decode fails the current test.
std::vector<Entry> read_entries(const std::string& path);
std::optional<Entry> find_entry(const std::vector<Entry>& entries, const std::string& program);

qb::qbmap::BlockMap read_map(const std::string& path);

// Expected counts written in a source as comments `*>@ kind=count ...` on the line where
// the block starts (hyphens in a kind stand for spaces): per file and line, in order.
struct Expected {
  std::string kind;
  uint32_t count = 0;
};
using Expectations = std::map<std::pair<std::string, uint32_t>, std::vector<Expected>>;
Expectations read_expectations(const std::vector<std::string>& files);

// Compares every block's count with the expectation at its file and first line, in block
// order; returns what differs (empty when all agree and every expectation was used).
std::vector<std::string> compare_counts(const qb::qbmap::BlockMap& map,
                                        const std::vector<uint32_t>& counts,
                                        const Expectations& expected);

}  // namespace qb::qbcobc::e2e
