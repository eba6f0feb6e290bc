// Child processes for tests that need process exit, several processes or a clean state.
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qb::test {

// Forks a piece of a test and collects through a pipe what the child writes to descriptor 1, while
// emit writes there without passing through stdio.
ChildResult run_in_child(const std::function<int()>& body) {
  ChildResult result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  // The child inherits unflushed stdio buffers, and its exit would write them again, into the
  // pipe.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[1]);
    std::exit(body());
  }
  // read reports the end only when no write end is left open, the parent's own included.
  close(pipe_fds[1]);
  char buffer[4096];
  ssize_t got;
  // Reading comes before waiting: a child facing a full pipe would never end.
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exited = WIFEXITED(status);
  result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

void emit(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text; the loop sends the rest.
    ssize_t put = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace qb::test
