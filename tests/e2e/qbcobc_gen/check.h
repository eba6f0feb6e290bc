// The differential check of one generated program: compiled with plain cobc and with
// qbcobc, both run (the instrumented one recording through the preloaded library), their
// exit status and output compared, and every block's recorded count (qbr export and the
// module's map) compared with what the trace printed by the plain build says.
#pragma once

#include <string>
#include <vector>

#include "block_map.h"
#include "generator.h"

namespace qb::gen {

struct Tools {
  std::string cobc;
  std::string qbcobc;
  std::string qbr;
  std::string library;  // absolute path of libquilbrane.so
};

struct CheckResult {
  bool ok = false;
  std::string stage;               // where it failed: "cobc", "qbcobc", "run", "counts" ...
  std::vector<std::string> notes;  // what differs, one item per line
};

// Runs the whole check in dir (which must exist and be empty), leaving its files there.
CheckResult check_program(const GeneratedProgram& program, qbmap::MarkerMode mode,
                          const Tools& tools, const std::string& dir);

// Counts per block number (from 1) from the trace, as `program.blocks` says they follow
// from it; hits mode turns each into 0 or 1. Exposed for the tests of the checker.
std::vector<uint32_t> expected_counts(const GeneratedProgram& program, const std::string& trace,
                                      qbmap::MarkerMode mode);

// The marker mode a seed is checked in: a third of the seeds in hits mode.
qbmap::MarkerMode mode_for_seed(uint64_t seed);

}  // namespace qb::gen
