// Running part of a test in a child process (fork): what the child wrote to its standard
// output and how it ended.
#pragma once

#include <functional>
#include <string>

namespace qb::test {

struct ChildResult {
  std::string output;   // everything the child wrote to standard output
  bool exited = false;  // ended through exit (not by a signal)
  int exit_status = -1;
};

// Forks; the child runs body with its standard output on a pipe, then ends the process
// with exit(value returned) so that the process-exit handlers run. The parent waits.
ChildResult run_in_child(const std::function<int()>& body);

// Writes text straight to standard output (no stdio buffering).
void emit(const std::string& text);

}  // namespace qb::test
