// qbr's system layer on POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

// These functions turn POSIX calls into plain results: mostly an empty string or 0 for success,
// else error text or an errno value. For a replaced output the caller creates a file beside the
// target, writes, syncs and closes it, then renames it into place. Running a program is separate:
// the child gets this process's environment, and its two output streams are read through pipes
// until both end.
extern char** environ;

namespace qb::qbr::platform {
namespace {

std::string trim_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The directory part of path, for syncing a rename ("." when there is none).
std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A slash at position 0 is the root itself: "/out" gives "/", while "dir/out" gives "dir".
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileKind file_kind(const std::string& path) {
  struct stat info {};
  // Any failure of stat counts as missing, so a dangling link or a path below an unsearchable
  // folder does too.
  if (::stat(path.c_str(), &info) != 0) return FileKind::missing;
  if (S_ISDIR(info.st_mode)) return FileKind::directory;
  return S_ISREG(info.st_mode) ? FileKind::regular : FileKind::other;
}

uint64_t file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // An inode number is unique only within its device, so both must match.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string access_problem(const std::string& path, unsigned access) {
  int mode =
      ((access & READ) ? R_OK : 0) | ((access & WRITE) ? W_OK : 0) | ((access & SEARCH) ? X_OK : 0);
  // access() judges by the real user and group ids, not the effective ones.
  return ::access(path.c_str(), mode) == 0 ? std::string() : std::strerror(errno);
}

std::string read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat info {};
  // Opening a folder read-only succeeds, so it has to be recognised here to get a clear message.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return "is a directory";
  }
  uint8_t chunk[1 << 16];
  // Reads until end of file instead of relying on the reported size, so a file that grows
  // meanwhile or has no size is still read to its end.
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close() may overwrite errno.
      int error = errno;
      ::close(fd);
      return std::string("cannot read: ") + std::strerror(error);
    }
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  ::close(fd);
  return {};
}

std::string resolved_path(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath() fails when a component does not exist, so the name of a file yet to be created
  // comes back unchanged.
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

int open_in_place(const std::string& path, int* error) {
  // Without O_CREAT a device that has vanished gives an error, not a new regular file; O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) *error = errno;
  return fd;
}

int create_beside(const std::string& target, std::string* temporary, std::string* mode_problem,
                  int* error) {
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  std::vector<char> name(target.begin(), target.end());
  const char suffix[] = ".qbr-XXXXXX";
  // mkstemp() overwrites the six X characters in place, so it needs a writable, NUL-terminated
  // copy of the name.
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the NUL
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  *temporary = name.data();
  // mkstemp gives 0600: the file takes the mode of the one it replaces, else the usual
  // mode for new files.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // A replaced file passes on its permission, set-id and sticky bits. For a new one a mask of 022
  // gives 0666 & ~022 = 0644.
  mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~mask;
  if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Best effort: only a privileged process may give a file away; the group may still
    // be one of this process's own. Else the file is this process's, as a new one is.
    bool given = ::fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                 ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    (void)given;
  }
  // The mode is set after the owner, because a change of owner can clear the set-id bits.
  if (::fchmod(fd, mode) != 0) *mode_problem = std::strerror(errno);
  return fd;
}

long write_some(int fd, const char* data, size_t size, int* error) {
  // The count may be below size; the caller has to offer the rest again.
  ssize_t n = ::write(fd, data, size);
  if (n < 0) *error = errno;
  return static_cast<long>(n);
}

int sync_to_disk(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int close_output(int fd) { return ::close(fd) == 0 ? 0 : errno; }

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

std::string rename_over(const std::string& temporary, const std::string& target) {
  // Both names are in one folder, so the rename stays within a file system and swaps the target in
  // one step.
  if (::rename(temporary.c_str(), target.c_str()) != 0) return std::strerror(errno);
  // The new name is stored in the folder, so syncing the file alone would not make the rename
  // durable.
  int dir = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // best effort: the rename is done either way
    ::close(dir);
  }
  return {};
}

std::string error_text(int error) { return std::strerror(error); }

const bool STARTS_PROGRAMS = true;

std::string run_capture(const std::vector<std::string>& argv, std::string* output) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0) return std::strerror(errno);
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // Reading standard input gives the child end of file at once, so it can't wait for the terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  // The pointers borrow the strings of argv, which must stay unchanged until the spawn returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its write ends, or the pipes would never report end of file and the
  // loop below would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::string errors;
  if (spawned == 0) {
    // Both pipes are watched together: a child blocked on a full error pipe would otherwise hang
    // while the parent waited for its standard output.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {output, &errors};
    int open_fds = 2;
    char buffer[65536];
    while (open_fds > 0) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // A hang-up also leads to a read, since data may still be in the pipe; the end is known
        // only when read() returns 0.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          // poll() skips negative descriptors; out_pipe and err_pipe keep the real numbers for the
          // closes below.
          fds[i].fd = -1;
          --open_fds;
        }
      }
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  // posix_spawnp() returns its error number directly, and without a child there is nothing to wait
  // for.
  if (spawned != 0) return argv[0] + ": " + std::strerror(spawned);
  int status = 0;
  // Waiting comes after the pipes are drained, and also reaps the child so that no zombie remains.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  errors = trim_line_end(errors);
  if (!errors.empty()) return errors;
  return argv[0] + " failed with status " + std::to_string(WEXITSTATUS(status));
}

// timegm() reads the fields as UTC, where mktime() would apply the local time zone; it may also
// normalise *tm.
long long utc_seconds(std::tm* tm) { return static_cast<long long>(timegm(tm)); }

}  // namespace qb::qbr::platform
