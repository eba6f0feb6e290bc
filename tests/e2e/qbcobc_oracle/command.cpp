// Running a command as a process of its own, its output captured through files.
#include "command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qb::oracle {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& arguments, const std::string& cwd,
                          const std::map<std::string, std::string>& environment) {
  CommandResult result;
  if (arguments.empty()) return result;
  // Files rather than pipes let the child write any amount without blocking, so the parent can
  // simply wait first and read afterwards.
  char out_name[] = "/tmp/qb-oracle-out-XXXXXX";
  char err_name[] = "/tmp/qb-oracle-err-XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    // Failures in the child leave through _exit, which skips the exit handlers and stdio buffers
    // inherited from the test process. The caller sees 126 (no such directory, say) or 127 (exec
    // failed) as an ordinary exit status, not as -1.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal fails WIFEXITED, so exit_status keeps its -1, while whatever it
  // wrote before is still read below.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  }
  close(out_fd);
  close(err_fd);
  // Reading by name opens the file afresh at offset 0, so this must come before the unlink.
  result.out = slurp(out_name);
  result.err = slurp(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}

}  // namespace qb::oracle
