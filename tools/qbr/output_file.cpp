// Output through a temporary file and a rename for regular files, in place for the rest.
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <streambuf>
#include <vector>

#include "atomic_file.h"
#include "platform.h"

namespace qb::qbr {
namespace {

// Text for an output collects in a buffer over a descriptor, which is either a new temporary file
// beside the target or an existing device opened as it is. The constructor chooses by the kind of
// the target, and a non-empty problem_ marks the object as failed. commit() comes last: it drains,
// syncs, closes and renames in that order, and the destructor removes a temporary file that was
// not committed. Standard output bypasses both buffer and descriptor.
std::string failure(const char* what, int error) {
  return std::string(what) + ": " + platform::error_text(error);
}

}  // namespace

// A stream buffer over a file descriptor that remembers the first write error.
class OutputFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), data_(1 << 16) {
    setp(data_.data(), data_.data() + data_.size());
  }
  // After close_file() fd_ is -1, so nothing is closed twice. A buffer dropped without a commit
  // loses its pending text.
  ~Buffer() override {
    if (fd_ >= 0) platform::close_output(fd_);
  }
  int fd() const { return fd_; }
  const std::string& error() const { return error_; }
  // Writes what is buffered; false (and error() set) when the file refused it.
  bool drain() {
    const char* at = pbase();
    while (at < pptr()) {
      int error = 0;
      long n = platform::write_some(fd_, at, static_cast<size_t>(pptr() - at), &error);
      if (n < 0) {
        if (error == EINTR) continue;
        if (error_.empty()) error_ = failure("cannot write", error);
        break;
      }
      // A write may take less than offered: of 65536 bytes with 4096 accepted, the next round
      // offers 61440.
      at += n;
    }
    // The buffer is emptied even after an error, dropping unwritten text; error_ stays set, so
    // later drains also report false.
    setp(data_.data(), data_.data() + data_.size());
    return error_.empty();
  }
  std::string close_file() {
    int fd = fd_;
    fd_ = -1;
    int error = platform::close_output(fd);
    return error != 0 && error_.empty() ? failure("cannot close", error) : error_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    // The drain made room for the character that did not fit; eof carries none, so then the call
    // only flushes.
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
  const platform::FileKind kind = platform::file_kind(target_);
  if (kind == platform::FileKind::directory) {
    problem_ = "is a folder";
    return;
  }
  int fd = -1;
  int error = 0;
  if (kind == platform::FileKind::other) {
    // A device, a FIFO, a socket or a terminal: written as it is, never replaced.
    in_place_ = true;
    fd = platform::open_in_place(target_, &error);
    if (fd < 0) {
      problem_ = failure("cannot open for writing", error);
      return;
    }
  } else {
    std::string mode_problem;
    fd = platform::create_beside(target_, &temporary_, &mode_problem, &error);
    if (fd < 0) {
      problem_ = failure("cannot create a temporary file beside it", error);
      return;
    }
    // The stream is still built below, but ok() is now false, so commit() returns before the
    // rename.
    if (!mode_problem.empty()) problem_ = "cannot set the file mode: " + mode_problem;
  }
  buffer_ = std::make_unique<Buffer>(fd);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

OutputFile::~OutputFile() {
  // The stream points to the buffer, so it goes first; the buffer then closes the descriptor
  // before the file is removed.
  stream_.reset();
  buffer_.reset();
  if (!committed_ && !temporary_.empty()) platform::remove_file(temporary_);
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
  // A stream already in a failed state skips its flush, so the buffer is drained directly; after a
  // good flush nothing is left to write.
  buffer_->drain();
  std::string problem = buffer_->error();
  // The content must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete data.
  if (problem.empty() && !in_place_) {
    if (int error = platform::sync_to_disk(buffer_->fd()); error != 0) {
      problem = failure("cannot flush to disk", error);
    }
  }
  // The descriptor is closed even after a failure, but the first error is the one reported.
  if (std::string closing = buffer_->close_file(); problem.empty()) problem = closing;
  if (in_place_ || !problem.empty()) {
    committed_ = problem.empty();
    return problem_ = problem;
  }
  // Something other than a regular file may have taken the name meanwhile: it is never
  // renamed over.
  platform::FileKind now = platform::file_kind(target_);
  if (now != platform::FileKind::missing && now != platform::FileKind::regular) {
    return problem_ = "is no longer a regular file; not replaced";
  }
  if (std::string why = platform::rename_over(temporary_, target_); !why.empty()) {
    return problem_ = "cannot rename the temporary file into place: " + why;
  }
  committed_ = true;
  return {};
}

}  // namespace qb::qbr
