// Whole-file reading and writing for qbcobc's own files.
#include "files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qb::qbcobc {

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Only a failed open gives nothing: an empty file comes back as an empty string, so callers can
  // tell the two apart.
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

std::optional<std::vector<std::string>> read_file_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  // Binary mode leaves a CR at the end of each line of a CRLF file. A last line without a line end
  // still counts: "a\nb" and "a\nb\n" both give two lines.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // Normalising works on the text of the path alone, so symbolic links stay unresolved and the
  // file need not exist yet.
  return p.lexically_normal().string();
}

bool write_whole_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace qb::qbcobc
