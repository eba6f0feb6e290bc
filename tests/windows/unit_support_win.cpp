// The shared test support (support/temp_dir.h) for the Windows build of the unit suites:
// temporary directories through std::filesystem, with "/" separators, which Windows takes.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace qb::test {

// The name joins the process id and a counter shared by all instances in the process, so process
// 4120 first tries qbt-4120-1. create_directory returns false for a directory that already exists,
// and the loop then moves on to the next number.
TempDir::TempDir() {
  static unsigned serial = 0;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::filesystem::path candidate =
        base / ("qbt-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      // canonical needs an existing path, so it runs after the creation; generic_string gives the
      // "/" separators that file() continues with.
      path_ = std::filesystem::canonical(candidate).generic_string();
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

// The error_code overload reports a failed removal without throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string read_whole_file(const std::string& path) {
  // The path's bytes are read as UTF-8, and binary mode keeps CR LF pairs unchanged.
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_whole_file(const std::string& path, const std::string& content) {
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  out << content;
}

bool file_exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::u8path(path), error);
}

// Text already at or over the width comes back whole, never cut.
std::string padded(const std::string& text, size_t width) {
  std::string field = text;
  if (field.size() < width) field.append(width - field.size(), ' ');
  return field;
}

}  // namespace qb::test
