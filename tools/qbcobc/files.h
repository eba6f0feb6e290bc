// Whole-file reading and writing for qbcobc's own files (preprocessed texts, objects, cache
// entries, rewritten sources).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qb::qbcobc {

// The bytes of the file at `path`, or nothing when it cannot be opened.
std::optional<std::string> read_whole_file(const std::string& path);

// The file at `path` as lines without their line ends, or nothing when it cannot be opened.
std::optional<std::vector<std::string>> read_file_lines(const std::string& path);

// `path` made absolute and normal (no "." or ".." parts); `path` itself when the working
// folder cannot be had. An object's control blocks name it so, and the linker looks for it
// so.
std::string absolute_path(const std::string& path);

// Writes `text` as the whole file at `path`; false when it cannot.
bool write_whole_file(const std::string& path, const std::string& text);

}  // namespace qb::qbcobc
