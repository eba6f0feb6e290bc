// Temporary directories and small file helpers for tests.
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qb::test {

// Gives a test a directory that lives as long as its TempDir object, along with helpers that read,
// write, check and pad by plain path or text.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qbt-XXXXXX";
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::filesystem::canonical(pattern).string();
}

TempDir::~TempDir() {
  // Kept on request, for a later run of other programs on what a test left (the Windows
  // build's comparison of qbr.exe with qbr uses the files the report tests make).
  if (std::getenv("QB_KEEP_TEMP") != nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_whole_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string padded(const std::string& text, size_t width) {
  std::string field = text;
  // Longer text is not cut: "AB" at width 4 gets two spaces, "ABCDE" at width 3 stays whole.
  if (field.size() < width) field.append(width - field.size(), ' ');
  return field;
}

}  // namespace qb::test
