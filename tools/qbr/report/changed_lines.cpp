// Changed lines from git: the repository of each source, one diff per repository.
#include "changed_lines.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform.h"

namespace qb::qbr::report {
namespace {

namespace fs = std::filesystem;

// Git ends the path it prints with a newline, which would otherwise become part of the folder
// name.
std::string trim_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A file name as a "---" / "+++" line of git diff gives it: a name holding a space ends in
// a tab, and one holding a quote, backslash or control character is quoted with C escapes
// (octal for other bytes it does not print as they are).
std::string git_path(std::string name) {
  if (!name.empty() && name.back() == '\t') name.pop_back();
  // A name without quotes around it is taken literally; the length test keeps a single quote
  // character from counting as both ends.
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
  std::string path;
  for (size_t i = 1; i + 1 < name.size(); ++i) {
    char c = name[i];
    // A backslash just before the closing quote has nothing left to escape and is kept as it is.
    if (c != '\\' || i + 2 >= name.size()) {
      path += c;
      continue;
    }
    c = name[++i];
    // Up to three octal digits make one byte: \303 gives 3*64 + 0*8 + 3 = 195, the byte 0xC3.
    if (c >= '0' && c <= '7') {
      int value = 0;
      for (int digits = 0; digits < 3 && i + 1 < name.size() && name[i] >= '0' && name[i] <= '7';
           ++digits, ++i) {
        value = value * 8 + (name[i] - '0');
      }
      // The digit loop stops one past the last digit, and the outer loop steps forward again.
      --i;
      path += static_cast<char>(value);
      continue;
    }
    switch (c) {
      case 'a':
        path += '\a';
        break;
      case 'b':
        path += '\b';
        break;
      case 'f':
        path += '\f';
        break;
      case 'n':
        path += '\n';
        break;
      case 'r':
        path += '\r';
        break;
      case 't':
        path += '\t';
        break;
      case 'v':
        path += '\v';
        break;
      default:
        path += c;  // \" and \\ stand for themselves
    }
  }
  return path;
}

}  // namespace

std::string run_capture(const std::vector<std::string>& argv, std::string* output) {
  return platform::run_capture(argv, output);
}

std::map<std::string, std::set<uint32_t>> parse_unified_diff(const std::string& diff) {
  std::map<std::string, std::set<uint32_t>> files;
  std::set<uint32_t>* current = nullptr;
  size_t pos = 0;
  while (pos < diff.size()) {
    size_t end = diff.find('\n', pos);
    if (end == std::string::npos) end = diff.size();
    std::string line = diff.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("+++ ", 0) == 0) {
      std::string name = git_path(line.substr(4));
      current = nullptr;
      // Hunks of a deleted file are skipped because current stays null. The pointer stays good
      // while more files are added, since std::map does not move its elements.
      if (name.rfind("b/", 0) == 0) current = &files[name.substr(2)];  // not /dev/null
    } else if (line.rfind("@@ ", 0) == 0 && current) {
      // @@ -a[,b] +c[,d] @@: d new lines from c (d absent means 1; 0 means a removal only).
      size_t plus = line.find(" +");
      if (plus == std::string::npos) continue;
      unsigned long start = std::strtoul(line.c_str() + plus + 2, nullptr, 10);
      unsigned long count = 1;
      size_t after = line.find_first_not_of("0123456789", plus + 2);
      if (after != std::string::npos && line[after] == ',') {
        count = std::strtoul(line.c_str() + after + 1, nullptr, 10);
      }
      for (unsigned long l = start; l < start + count; ++l)
        current->insert(static_cast<uint32_t>(l));
    }
  }
  return files;
}

const ChangedLines::Repository& ChangedLines::repository_of(const std::string& directory) {
  auto top_it = top_of_directory_.find(directory);
  if (top_it == top_of_directory_.end()) {
    std::string top;
    std::string problem =
        run_capture({"git", "-C", directory, "rev-parse", "--show-toplevel"}, &top);
    top = problem.empty() ? trim_line_end(top) : "";
    if (!problem.empty()) {
      error_ = directory + ": " +
               (platform::STARTS_PROGRAMS ? "not in a git repository" : problem) +
               " (--changed-since)";
    }
    top_it = top_of_directory_.emplace(directory, top).first;
  }
  const std::string& top = top_it->second;
  auto repo_it = repositories_.find(top);
  if (repo_it != repositories_.end()) return repo_it->second;
  Repository repository;
  if (top.empty()) {
    repository.error = "not in a git repository";
  } else {
    std::string ignored;
    std::string diff;
    // Renames are found whatever the repository's settings say (the unchanged lines of a
    // moved file are not changed lines), names carry the prefixes the parser expects, and
    // no hunk spans unchanged lines between two changes.
    std::string problem = run_capture(
        {"git", "-C", top, "rev-parse", "--verify", "--quiet", revision_ + "^{commit}"}, &ignored);
    if (!problem.empty()) {
      repository.error = top + ": no revision " + revision_ + " in its git repository";
    } else if (std::string failed = run_capture(
                   {"git", "-C", top, "-c", "core.quotePath=false", "diff", "--no-color",
                    "--no-ext-diff", "--find-renames", "--src-prefix=a/", "--dst-prefix=b/",
                    "--inter-hunk-context=0", "-U0", revision_, "--"},
                   &diff);
               !failed.empty()) {
      repository.error = top + ": git diff failed: " + failed;
    } else {
      for (auto& [name, lines] : parse_unified_diff(diff)) {
        repository.lines[(fs::path(top) / name).lexically_normal().string()] = std::move(lines);
      }
      // A source not yet added to git is not in the diff, yet every line of it is new.
      std::string others;
      if (std::string failed = run_capture(
              {"git", "-C", top, "ls-files", "-z", "--others", "--exclude-standard"}, &others);
          !failed.empty()) {
        repository.error = top + ": git ls-files failed: " + failed;
      }
      for (size_t pos = 0; pos < others.size();) {
        size_t end = others.find('\0', pos);
        if (end == std::string::npos) end = others.size();
        if (end > pos) {
          repository.untracked.insert(
              (fs::path(top) / others.substr(pos, end - pos)).lexically_normal().string());
        }
        pos = end + 1;
      }
    }
    if (!repository.error.empty()) error_ = repository.error;
  }
  return repositories_.emplace(top, std::move(repository)).first->second;
}

bool ChangedLines::changed(const std::string& path, uint32_t line) {
  auto it = file_lines_.find(path);
  if (it == file_lines_.end()) {
    std::error_code ec;
    // Links are resolved so that a source reached through one is found under its real place in the
    // repository.
    fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const Repository& repository = repository_of(real.parent_path().string());
    auto lines = repository.lines.find(real.string());
    FileLines file;
    // Points into repositories_, whose entries are not altered once stored.
    if (lines != repository.lines.end()) file.lines = &lines->second;
    file.all = repository.untracked.count(real.string()) != 0;
    it = file_lines_.emplace(path, file).first;
  }
  return it->second.all || (it->second.lines && it->second.lines->count(line));
}

}  // namespace qb::qbr::report
