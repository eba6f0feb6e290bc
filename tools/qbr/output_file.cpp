// Output through a temporary file and a rename for regular files, in place for the rest.
#include "output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>
#include <vector>

#include "atomic_file.h"

namespace qb::qbr {
namespace {

std::string failure(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// The directory part of path, for syncing the rename ("." when there is none).
std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// A stream buffer over a file descriptor that remembers the first write error.
class OutputFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), data_(1 << 16) {
    setp(data_.data(), data_.data() + data_.size());
  }
  ~Buffer() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  const std::string& error() const { return error_; }
  // Writes what is buffered; false (and error() set) when the file refused it.
  bool drain() {
    const char* at = pbase();
    while (at < pptr()) {
      ssize_t n = ::write(fd_, at, static_cast<size_t>(pptr() - at));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (error_.empty()) error_ = failure("cannot write", errno);
        break;
      }
      at += n;
    }
    setp(data_.data(), data_.data() + data_.size());
    return error_.empty();
  }
  std::string close_file() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) != 0 && error_.empty() ? failure("cannot close", errno) : error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  int fd_;
  std::vector<char> data_;
  std::string error_;
};

OutputFile::OutputFile(const std::string& path, std::ostream* standard_output) {
  if (path == "-" && standard_output) {
    standard_output_ = standard_output;
    in_place_ = true;
    return;
  }
  target_ = link_target(path);
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    problem_ = "is a folder";
    return;
  }
  int fd = -1;
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device, a FIFO, a socket or a terminal: written as it is, never replaced.
    in_place_ = true;
    fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      problem_ = failure("cannot open for writing", errno);
      return;
    }
  } else {
    std::vector<char> name(target_.begin(), target_.end());
    const char suffix[] = ".qbr-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the NUL
    fd = ::mkstemp(name.data());
    if (fd < 0) {
      problem_ = failure("cannot create a temporary file beside it", errno);
      return;
    }
    temporary_ = name.data();
    // mkstemp gives 0600: the file takes the mode of the one it replaces, else the usual
    // mode for new files.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~mask;
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
      // Best effort: only a privileged process may give a file away; the group may still
      // be one of this process's own. Else the file is this process's, as a new one is.
      bool given = ::fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                   ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
      (void)given;
    }
    if (::fchmod(fd, mode) != 0) problem_ = failure("cannot set the file mode", errno);
  }
  buffer_ = std::make_unique<Buffer>(fd);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

OutputFile::~OutputFile() {
  stream_.reset();
  buffer_.reset();
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

std::ostream& OutputFile::stream() { return standard_output_ ? *standard_output_ : *stream_; }

std::string OutputFile::commit() {
  if (!ok()) return problem_;
  if (standard_output_) {
    standard_output_->flush();
    committed_ = true;
    return {};
  }
  stream_->flush();
  buffer_->drain();
  std::string problem = buffer_->error();
  if (problem.empty() && !in_place_ && ::fsync(buffer_->fd()) != 0) {
    problem = failure("cannot flush to disk", errno);
  }
  if (std::string closing = buffer_->close_file(); problem.empty()) problem = closing;
  if (in_place_ || !problem.empty()) {
    committed_ = problem.empty();
    return problem_ = problem;
  }
  // Something other than a regular file may have taken the name meanwhile: it is never
  // renamed over.
  struct stat now {};
  if (::stat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
    return problem_ = "is no longer a regular file; not replaced";
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return problem_ = failure("cannot rename the temporary file into place", errno);
  }
  committed_ = true;
  int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // best effort: the rename is done either way
    ::close(dir);
  }
  return {};
}

}  // namespace qb::qbr
