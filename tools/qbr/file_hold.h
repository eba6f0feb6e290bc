// The hold a recorder takes on its results file while its run ends: the share-mode open
// with deny mode 0 and the record lock on byte 0. A command that rewrites a results file
// takes the same hold around its read and its replacement, so that it neither reads a run
// half written nor puts in place a file that lacks the run being written.
#pragma once

#include <string>

#include "runtime/services.h"

namespace qb::qbr {

class FileHold {
 public:
  // Takes the hold on path, waiting while another holder has it for as long as a
  // recorder waits for its turn. in_use() when the wait ran out (problem() says so);
  // a file that cannot be opened at all (absent, not writable) is not held and not in use.
  explicit FileHold(const std::string& path);
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  bool in_use() const { return !problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  rt::FileHandle handle_ = 0;
  bool held_ = false;
  std::string problem_;
};

}  // namespace qb::qbr
