// Line-sequential files on POSIX systems: a descriptor opened for appending, lines ended
// by a line feed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/file_status.h"
#include "runtime/line_file_io.h"

namespace qb::rt {

LineIo open_line_file(const std::string& name, int* state) {
  // The open never waits: a FIFO that nobody reads fails at once instead of holding the
  // run for ever; writes block again as usual once it is open.
  int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return LineIo::failed;
  }
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return LineIo::not_found;
    if (errno == EACCES || errno == EPERM || errno == EISDIR) return LineIo::access_denied;
    return LineIo::failed;
  }
  *state = fd;
  return LineIo::ok;
}

LineIo write_line(int state, const std::string& record) {
  std::string line = record + '\n';
  size_t done = 0;
  while (done < line.size()) {
    ssize_t put = ::write(state, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      status_from_errno(errno);  // kept for failure_reason
      return errno == ENOSPC || errno == EDQUOT ? LineIo::disk_full : LineIo::failed;
    }
    done += static_cast<size_t>(put);
  }
  return LineIo::ok;
}

bool close_line_file(int state) {
  bool closed = ::close(state) == 0 || errno == EINTR;
  if (!closed) status_from_errno(errno);
  return closed;
}

}  // namespace qb::rt
