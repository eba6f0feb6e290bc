// The lines changed since a git revision, for coverage of a change alone: what `git diff`
// says was added or modified in the working tree of each source's repository.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qb::qbr::report {

class ChangedLines {
 public:
  explicit ChangedLines(std::string revision) : revision_(std::move(revision)) {}

  // Whether the line of the file (a path the report uses) changed since the revision. The
  // file's repository is asked once; a file outside any repository, or a revision the
  // repository does not know, is an error (see error()), and no line of it counts as
  // changed.
  bool changed(const std::string& path, uint32_t line);
  const std::string& error() const { return error_; }

 private:
  struct Repository {
    std::string error;
    std::map<std::string, std::set<uint32_t>> lines;  // absolute path -> changed lines
    std::set<std::string> untracked;  // absolute paths of files git does not track: all new
  };
  struct FileLines {
    const std::set<uint32_t>* lines = nullptr;  // none changed when null
    bool all = false;                           // every line is new
  };
  const Repository& repository_of(const std::string& directory);

  std::string revision_;
  std::string error_;
  std::map<std::string, std::string> top_of_directory_;  // directory -> repository top
  std::map<std::string, Repository> repositories_;
  std::map<std::string, FileLines> file_lines_;
};

// The new-file line numbers that a unified diff with no context adds or changes, per file
// named in its "+++ b/" lines (relative to the repository top).
std::map<std::string, std::set<uint32_t>> parse_unified_diff(const std::string& diff);

// Runs a program (no shell) and collects its standard output; empty on success, else what
// went wrong with its standard error.
std::string run_capture(const std::vector<std::string>& argv, std::string* output);

}  // namespace qb::qbr::report
