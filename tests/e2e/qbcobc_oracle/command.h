// Running a command as a process of its own, in a chosen directory with extra environment
// variables, its output and errors captured.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qb::oracle {

struct CommandResult {
  int exit_status = -1;  // -1 when it did not exit normally (or could not be started)
  std::string out;
  std::string err;
};

// arguments[0] is the program, looked up in PATH. environment entries are set on top of
// the test's own environment; an empty value removes the variable.
CommandResult run_command(const std::vector<std::string>& arguments, const std::string& cwd,
                          const std::map<std::string, std::string>& environment = {});

}  // namespace qb::oracle
