// fork, exec and collect, with a time limit.
#include "process_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.h"

namespace qb::report_e2e {

// Runs a command in a forked child and returns its exit status and captured output. Both streams
// go to scratch files read after the child has ended, so no pipe can fill up and stall it.
Outcome run(const std::vector<std::string>& argv, const std::string& cwd,
            const std::vector<std::string>& environment) {
  test::TempDir scratch;
  const std::string out_path = scratch.file("out");
  const std::string err_path = scratch.file("err");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!std::freopen(out_path.c_str(), "w", stdout) ||
        !std::freopen(err_path.c_str(), "w", stderr)) {
      _exit(126);
    }
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The pending alarm survives exec: a program that leaves SIGALRM at its default is killed
    // after 120 seconds, giving status 128 + 14 = 142.
    alarm(120);
    execvp(args[0], args.data());
    // Reached only if exec fails; 127 is the shell's status for a command not found.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = test::read_whole_file(out_path);
  o.err = test::read_whole_file(err_path);
  return o;
}

bool on_path(const std::string& name) {
  return run({"sh", "-c", "command -v " + name}, "/").status == 0;
}

}  // namespace qb::report_e2e
