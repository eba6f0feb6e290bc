// The files of one qbcobc call: a private temporary folder for the preprocessed and rewritten
// texts, and the user's existing outputs kept aside, so that a call that is refused or fails
// leaves them as they were, as a failed cobc call does.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace qb::qbcobc {

// A folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // empty when it could not be made

 private:
  std::string path_;
};

// Keeps a copy of every output of the call that exists as a regular file (beside it, so that
// it comes back by a rename). Devices and other special files are never touched.
class OutputGuard {
 public:
  explicit OutputGuard(const std::vector<OutputGroup>& groups);
  ~OutputGuard();  // drops the copies
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;

  // Every output as it was before the call: the copy put back, or the file removed when
  // there was none. May be called again after a later compile.
  void restore();

 private:
  struct Kept {
    std::string path;
    std::string copy;  // empty: there was no file
    bool special = false;
  };
  std::vector<Kept> kept_;
};

}  // namespace qb::qbcobc
