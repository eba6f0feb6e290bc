// Running cobc from qbcobc: a child process whose output is either passed straight to
// ours or kept in memory, and whose exit status is returned as a shell gives it.
#pragma once

#include <string>
#include <vector>

namespace qb::qbcobc {

struct RunResult {
  int status = 0;  // exit status; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH) with the arguments. When capture_out (capture_err) is
// false, the child writes to our stdout (stderr) directly.
RunResult run_process(const std::vector<std::string>& argv, bool capture_out, bool capture_err);

}  // namespace qb::qbcobc
