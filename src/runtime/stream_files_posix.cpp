// Byte-stream files on POSIX systems: open, create, read, write, flush, close and record
// locks, with the access and deny modes of share_modes.cpp enforced between processes.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "runtime/file_status.h"
#include "runtime/name_field.h"
#include "runtime/real_services.h"
#include "runtime/share_modes.h"
#include "runtime/stream_io.h"

namespace qb::rt {
namespace {

struct OpenFile : StreamFile {
  int fd;
};

HandleTable<OpenFile>& open_files() {
  static auto* table = new HandleTable<OpenFile>;
  return *table;
}

OpenFile* find(FileHandle handle) { return open_files().find(handle); }

int fd_of(StreamFile& file) { return static_cast<OpenFile&>(file).fd; }

static_assert(STREAM_RANGE_LIMIT == SHARE_LOCK_BASE, "transfers and locks stay below the shares");

}  // namespace

// Opens (create: creates without truncating) and takes the share; truncates a created file
// only once the share is held.
Status open_named_stream(const StreamOpen& open, FileHandle* handle) {
  bool create = open.create;
  // Every descriptor is readable, because the share locks need it. The open never waits
  // (a FIFO without a writer would hold it for ever); what the name turned out to be is
  // told by the descriptor itself, so no other file can be swapped in between.
  int flags =
      (open.want_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
  int fd = ::open(open.name.c_str(), flags, 0666);
  if (fd < 0) return status_from_errno(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return ACCESS_DENIED;
  }
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return status_from_errno(errno);
  }
  Status status = take_share(fd, open.want_read, open.want_write, open.deny_read, open.deny_write);
  if (status == OK && create && ftruncate(fd, 0) != 0) status = status_from_errno(errno);
  if (status != OK) {
    ::close(fd);
    return status;
  }
  OpenFile file{{open.want_read, open.want_write, open.name, S_ISREG(info.st_mode)}, fd};
  *handle = open_files().remember(std::move(file));
  return OK;
}

StreamFile* usable_stream(FileHandle handle, Status* why) {
  OpenFile* file = find(handle);
  if (file == nullptr) *why = INVALID_HANDLE;
  return file;
}

Status stream_size(StreamFile& file, uint64_t* size) {
  struct stat info {};
  if (fstat(fd_of(file), &info) != 0) return status_from_errno(errno);
  *size = static_cast<uint64_t>(info.st_size);
  return OK;
}

Status read_stream(StreamFile& file, uint64_t offset, uint32_t count, char* out) {
  uint64_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd_of(file), out + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return status_from_errno(errno);
    if (got == 0) return END_OF_FILE;
    done += static_cast<uint64_t>(got);
  }
  return OK;
}

Status write_stream(StreamFile& file, uint64_t offset, uint32_t count, const char* in) {
  uint64_t done = 0;
  while (done < count) {
    ssize_t put = pwrite(fd_of(file), in + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return status_from_errno(errno);
    done += static_cast<uint64_t>(put);
  }
  return OK;
}

Status flush_stream(StreamFile& file) {
  if (fsync(fd_of(file)) != 0 && errno != EINVAL) return status_from_errno(errno);
  return OK;
}

void start_writeback(FileHandle handle, uint64_t offset, uint64_t length) {
  OpenFile* file = find(handle);
  if (file == nullptr || length == 0) return;
#if defined(__linux__)
  sync_file_range(file->fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
#endif
}

Status truncate_stream(StreamFile& file, uint64_t size) {
  while (ftruncate(fd_of(file), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return status_from_errno(errno);
  }
  return OK;
}

Status lock_stream_range(StreamFile& file, uint64_t offset, uint32_t length, bool lock) {
  struct flock range {};
  range.l_type = !lock ? F_UNLCK : file.can_write ? F_WRLCK : F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = static_cast<off_t>(length);
  if (fcntl(fd_of(file), F_OFD_SETLK, &range) == 0) return OK;
  return errno == EAGAIN || errno == EACCES ? RECORD_LOCKED : status_from_errno(errno);
}

uint64_t wait_until_released(const std::string& name, uint32_t max_milliseconds) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  constexpr long FIRST_PAUSE_NS = 50'000;
  constexpr long LONGEST_PAUSE_NS = 800'000;
  Clock::time_point deadline = start + std::chrono::milliseconds(max_milliseconds);
  // A descriptor of our own that takes no share: it only asks who holds the file.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  long pause_ns = FIRST_PAUSE_NS;
  while (Clock::now() < deadline) {
    if (fd >= 0 && !held_against_exclusive_open(fd)) break;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    long step = std::min<long>(pause_ns, std::max<long>(0, static_cast<long>(left.count())));
    timespec wait{0, step};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    pause_ns = std::min(pause_ns * 2, LONGEST_PAUSE_NS);
  }
  if (fd >= 0) ::close(fd);
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

StreamFile* stream_entry(FileHandle handle) { return find(handle); }

Status close_stream(FileHandle handle) {
  int fd = find(handle)->fd;
  open_files().forget(handle);
  if (::close(fd) != 0 && errno != EINTR) return status_from_errno(errno);
  return OK;
}

size_t open_file_count() { return open_files().count(); }

}  // namespace qb::rt
