// Temporary file, fsync, rename.
#include "atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qb::qbr {
namespace {

std::string failure(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

std::string write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("cannot write the temporary file", errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// The directory part of path, for syncing the rename ("." when there is none).
std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string replace_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::vector<char> temp_name(path.begin(), path.end());
  const char suffix[] = ".qbr-XXXXXX";
  temp_name.insert(temp_name.end(), suffix, suffix + sizeof suffix);  // with the NUL
  int fd = ::mkstemp(temp_name.data());
  if (fd < 0) return failure("cannot create a temporary file beside it", errno);

  // mkstemp gives 0600: the file takes the mode of the one it replaces, else the usual
  // mode for new files.
  struct stat existing {};
  bool replaces = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = replaces ? existing.st_mode & 07777 : 0666 & ~mask;
  std::string problem;
  if (replaces && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Best effort: only a privileged process may give a file away; the group may still be
    // one of this process's own.
    bool given = ::fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                 ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
    (void)given;  // else the file is this process's, as any new file would be
  }
  if (::fchmod(fd, mode) != 0) problem = failure("cannot set the file mode", errno);
  if (problem.empty()) problem = write_all(fd, bytes);
  if (problem.empty() && ::fsync(fd) != 0) problem = failure("cannot flush to disk", errno);
  if (::close(fd) != 0 && problem.empty()) problem = failure("cannot close", errno);
  if (problem.empty() && ::rename(temp_name.data(), path.c_str()) != 0) {
    problem = failure("cannot rename the temporary file into place", errno);
  }
  if (!problem.empty()) {
    ::unlink(temp_name.data());
    return problem;
  }
  int dir = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // best effort: the rename is done either way
    ::close(dir);
  }
  return {};
}

std::string link_target(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

}  // namespace qb::qbr
