// Reading a whole file without a share or lock (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/services.h"

namespace qb::rt {

// Returns an empty string on success, otherwise the reason; absent becomes true only when the open
// fails with ENOENT.
std::string read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, bool* absent) {
  bytes->clear();
  *absent = false;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *absent = errno == ENOENT;
    return std::string("cannot open: ") + std::strerror(errno);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return "is a directory";
  }
  bytes->resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  for (;;) {
    // A full buffer must grow before the read: a request for 0 bytes would return 0 and pass for
    // end of file.
    if (done == bytes->size()) bytes->resize(done + (1 << 16));  // the file may have grown
    ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, since close may overwrite errno.
      int error = errno;
      ::close(fd);
      return std::string("cannot read: ") + std::strerror(error);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes->resize(done);
  ::close(fd);
  return {};
}

}  // namespace qb::rt
