// Child processes for cobc, with output captured through temporary files.
#include "process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qb::qbcobc {

namespace {

// Runs a child with fork and execvp and waits until it has ended. Captured streams go to temporary
// files instead of pipes, so a child that writes much to both cannot block on a full pipe. The
// files are unlinked at once and vanish when closed. Without a temporary file the descriptor is
// -1: the child then writes to our own stream and the captured string is empty.
int temp_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/qbcobc-out-XXXXXX";
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd >= 0) unlink(buf.data());
  return fd;
}

std::string read_all(int fd) {
  std::string s;
  if (fd < 0) return s;
  // The child's writes moved the offset it shares with this descriptor, so reading has to go back
  // to the start.
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, bool capture_out, bool capture_err) {
  RunResult result;
  int out_fd = capture_out ? temp_file() : -1;
  int err_fd = capture_err ? temp_file() : -1;
  // Text still buffered here would otherwise appear after the child's output.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    result.status = 127;
    result.err =
        std::string("qbcobc: cannot start ") + argv[0] + ": " + std::strerror(errno) + "\n";
    return result;
  }
  if (pid == 0) {
    if (out_fd >= 0) dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "qbcobc: cannot run %s: %s\n", args[0], std::strerror(errno));
    // _exit, so that the copy of our process runs none of our exit handlers.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  result.out = read_all(out_fd);
  result.err = read_all(err_fd);
  return result;
}

}  // namespace qb::qbcobc
