// A temporary directory for a test, removed with everything in it when the test ends.
#pragma once

#include <string>

namespace qb::test {

class TempDir {
 public:
  TempDir();  // a fresh directory below $TMPDIR (or /tmp), as an absolute path without links
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Whole content of a file ("" when it cannot be read).
std::string read_whole_file(const std::string& path);
// Replaces the file's content.
void write_whole_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);

// A fixed-width field holding the name, space-padded (the form the file services take).
std::string padded(const std::string& text, size_t width = 265);

}  // namespace qb::test
