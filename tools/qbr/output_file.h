// Where a command's output goes. A regular file, or a name that does not exist yet, is
// replaced as a whole: the text goes to a temporary file beside it, flushed to disk and
// renamed over the target, so readers see the old file or the new one. Anything else that
// exists (a device such as /dev/null, a FIFO, a terminal) is written in place and never
// renamed over: replacing /dev/null with a regular file breaks every later program that
// writes to it. "-" is standard output where the command allows it.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace qb::qbr {

class OutputFile {
 public:
  // Opens path for writing (through links, the file they lead to). standard_output, when
  // not null, is what "-" writes to; without it "-" is a file of that name. A folder is
  // refused. On failure stream() is unusable and problem() says why.
  OutputFile(const std::string& path, std::ostream* standard_output);
  ~OutputFile();  // without commit(): the temporary file is removed, the target untouched
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  // True when the output is written in place (a device, a FIFO, standard output).
  bool in_place() const { return in_place_; }
  std::ostream& stream();
  // Flushes; for a replaced file also syncs it, gives it the old file's mode and owner
  // and renames it into place. Empty on success, else what failed.
  std::string commit();

 private:
  class Buffer;
  std::string target_;
  std::string temporary_;
  std::string problem_;
  bool in_place_ = false;
  bool committed_ = false;
  std::ostream* standard_output_ = nullptr;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace qb::qbr
