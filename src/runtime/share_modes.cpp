// The share-mode protocol of byte-stream files.
//
// Every open of a file holds shared byte-range locks (open-file-description locks, so two
// opens in one process conflict like two processes do) on four bytes far beyond any data:
//   SHARE_LOCK_BASE + 0  held by every open with read access
//   SHARE_LOCK_BASE + 1  held by every open with write access
//   SHARE_LOCK_BASE + 2  held by every open that denies reading to others
//   SHARE_LOCK_BASE + 3  held by every open that denies writing to others
// A new open conflicts when it wants an access that someone denies (its access byte's
// partner deny byte is held) or denies an access that someone has. Conflicts are found by
// asking the kernel whether an exclusive lock on the partner byte would be refused.
//
// The check and the taking of the bytes must be one step, or two processes could each
// check, find nothing and both take an exclusive share. A whole-file flock() on the new
// descriptor serialises them; flock() and byte-range locks are independent, so the guard
// never disturbs the share bytes or the record locks callers take below SHARE_LOCK_BASE.
// Closing the descriptor drops everything, also when the process dies.
#include "runtime/share_modes.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace qb::rt {
namespace {

constexpr off_t READ_BYTE = 0;
constexpr off_t WRITE_BYTE = 1;
constexpr off_t DENY_READ_BYTE = 2;
constexpr off_t DENY_WRITE_BYTE = 3;

struct flock byte_lock(short type, off_t which) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(SHARE_LOCK_BASE) + which;
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

// 1 when another open holds the byte, 0 when not, -1 when the question fails.
int held_by_other(int fd, off_t which) {
  struct flock probe = byte_lock(F_WRLCK, which);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return -1;
  return probe.l_type == F_UNLCK ? 0 : 1;
}

bool hold(int fd, off_t which) {
  struct flock lock = byte_lock(F_RDLCK, which);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

class Guard {
 public:
  explicit Guard(int fd) : fd_(fd) {
    while ((ok_ = flock(fd_, LOCK_EX) == 0) == false && errno == EINTR) {
    }
  }
  ~Guard() {
    if (ok_) flock(fd_, LOCK_UN);
  }
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

}  // namespace

bool held_against_exclusive_open(int fd) {
  // An exclusive open wants both accesses and denies both: every byte is a conflict.
  for (off_t which : {READ_BYTE, WRITE_BYTE, DENY_READ_BYTE, DENY_WRITE_BYTE}) {
    if (held_by_other(fd, which) > 0) return true;
  }
  return false;
}

Status take_share(int fd, bool want_read, bool want_write, bool deny_read, bool deny_write) {
  Guard guard(fd);
  if (!guard.ok()) return IO_ERROR;
  struct Need {
    bool wanted;
    off_t partner;
  } checks[] = {{want_read, DENY_READ_BYTE},
                {want_write, DENY_WRITE_BYTE},
                {deny_read, READ_BYTE},
                {deny_write, WRITE_BYTE}};
  for (const Need& check : checks) {
    if (!check.wanted) continue;
    int held = held_by_other(fd, check.partner);
    if (held < 0) return IO_ERROR;
    if (held > 0) return FILE_IN_USE;
  }
  struct Take {
    bool wanted;
    off_t which;
  } takes[] = {{want_read, READ_BYTE},
               {want_write, WRITE_BYTE},
               {deny_read, DENY_READ_BYTE},
               {deny_write, DENY_WRITE_BYTE}};
  for (const Take& take : takes) {
    if (take.wanted && !hold(fd, take.which)) return errno == EAGAIN ? FILE_IN_USE : IO_ERROR;
  }
  return OK;
}

}  // namespace qb::rt
