// The callable file handler for line-sequential files: open for extension, write one
// record as a line, close.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/file_status.h"
#include "runtime/name_field.h"
#include "runtime/real_services.h"

namespace qb::rt {
namespace {

void set_status(LineFileDescriptor& fcd, const char (&code)[3]) {
  fcd.file_status[0] = code[0];
  fcd.file_status[1] = code[1];
}

// "00" is success; an unsuccessful file status comes back as a status too: its two
// characters as a big-endian number ("48" gives 0x3438).
Status result(const LineFileDescriptor& fcd) {
  if (fcd.file_status[0] == '0') return OK;
  return static_cast<Status>((static_cast<uint8_t>(fcd.file_status[0]) << 8) |
                             static_cast<uint8_t>(fcd.file_status[1]));
}

std::string file_name(const LineFileDescriptor& fcd) {
  if (fcd.name_area == nullptr) return {};
  return parse_name_field(std::string_view(fcd.name_area, fcd.name_area_length));
}

void open_extend(LineFileDescriptor& fcd) {
  if (fcd.open_state >= 0) return set_status(fcd, "41");  // already open
  std::string name = file_name(fcd);
  if (injected_fault(FileOperation::open, name) != OK) return set_status(fcd, "30");
  if (name.empty()) return set_status(fcd, "31");  // no usable name
  // The open never waits: a FIFO that nobody reads fails at once instead of holding the
  // run for ever; writes block again as usual once it is open.
  int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd >= 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return set_status(fcd, "30");
  }
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return set_status(fcd, "35");
    if (errno == EACCES || errno == EPERM || errno == EISDIR) return set_status(fcd, "37");
    return set_status(fcd, "30");
  }
  fcd.open_state = fd;
  set_status(fcd, "00");
}

void write_record(LineFileDescriptor& fcd) {
  if (fcd.open_state < 0) return set_status(fcd, "48");  // not open for output
  if (injected_fault(FileOperation::write, file_name(fcd)) != OK) return set_status(fcd, "30");
  size_t length = fcd.record_area == nullptr ? 0 : fcd.record_length;
  while (length > 0 && fcd.record_area[length - 1] == ' ') --length;
  std::string line(fcd.record_area == nullptr ? "" : std::string(fcd.record_area, length));
  line.push_back('\n');
  size_t done = 0;
  while (done < line.size()) {
    ssize_t put = ::write(fcd.open_state, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      status_from_errno(errno);  // kept for failure_reason
      return set_status(fcd, errno == ENOSPC || errno == EDQUOT ? "34" : "30");
    }
    done += static_cast<size_t>(put);
  }
  set_status(fcd, "00");
}

void close_line_file(LineFileDescriptor& fcd) {
  if (fcd.open_state < 0) return set_status(fcd, "42");  // not open
  if (injected_fault(FileOperation::close, file_name(fcd)) != OK) return set_status(fcd, "30");
  int fd = fcd.open_state;
  fcd.open_state = -1;
  bool closed = ::close(fd) == 0 || errno == EINTR;
  if (!closed) status_from_errno(errno);
  set_status(fcd, closed ? "00" : "30");
}

}  // namespace

Status extfh(const uint8_t* opcode, LineFileDescriptor& fcd) {
  if (opcode == nullptr) {
    set_status(fcd, "9\0");
  } else if (std::memcmp(opcode, OP_OPEN_EXTEND, 2) == 0) {
    open_extend(fcd);
  } else if (std::memcmp(opcode, OP_WRITE, 2) == 0) {
    write_record(fcd);
  } else if (std::memcmp(opcode, OP_CLOSE, 2) == 0) {
    close_line_file(fcd);
  } else {
    set_status(fcd, "9\0");  // an operation this handler does not offer
  }
  return result(fcd);
}

}  // namespace qb::rt
