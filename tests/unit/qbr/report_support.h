// Support for the report tests: a small application as the instrumenter would leave it
// (COBOL sources with a copybook, block maps beside the modules) and its results from real
// collector runs, accumulated over two runs; plus helpers to run external checkers.
#pragma once

#include <string>
#include <vector>

#include "block_map.h"
#include "qbr_support.h"

namespace qb::qbr::testing {

// The application: module PAY.so (programs PAY and PAYSUB, source src/PAY.cob with copybook
// src/PAYREC.cpy) that runs, and module CALC.so (src/CALC.cob) that is compiled and never
// run. Its PAY blocks over two runs: the IF takes both arms, the EVALUATE one of three, the
// paragraph UNUSED-PARA is never entered.
class ReportTest : public QbrTest {
 public:
  static constexpr const char* PAY_TIMESTAMP = "20261222090000";
  static constexpr const char* CALC_TIMESTAMP = "20261222090100";

  // Writes the sources under src/, PAY's map beside bin/PAY.so and CALC's in maps/, and
  // runs PAY twice accumulating into results.qbr.
  void make_application();
  qb::qbmap::BlockMap pay_map() const;
  qb::qbmap::BlockMap calc_map() const;
  // The runs of PAY into RESULT name (accumulating), file name as recorded.
  void run_pay(const std::string& results, const std::string& module_file, int run);

  // The output with the test directory replaced by "@DIR@" and the version by "@VERSION@".
  std::string normalised(const std::string& text) const;
  // Compares with tests/unit/qbr/golden/NAME (or writes it when QBR_UPDATE_GOLDEN is set).
  void expect_golden(const std::string& name, const std::string& text) const;
};

// A program on PATH (or an absolute path that exists); empty when absent.
std::string find_tool(const std::string& name);

struct ProcessOutcome {
  int status = -1;
  std::string output;  // standard output and standard error together
};
// Runs argv (no shell), output to a file and collected; a time limit in seconds.
ProcessOutcome run_process(const std::vector<std::string>& argv, int timeout_seconds = 120);

}  // namespace qb::qbr::testing
