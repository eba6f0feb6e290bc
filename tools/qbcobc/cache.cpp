// The per-compiler cache: keys, entry paths and whole-or-nothing entries.
#include "cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files.h"

namespace qb::qbcobc {

namespace fs = std::filesystem;

namespace {

// A name with a slash skips the search, as in a shell. When no directory matches, the bare name
// comes back, so a key can still be built from it.
std::string in_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty element between two colons stands for the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The product wraps modulo 2^64. Sixteen hex digits and the terminator fill buf exactly.
std::string hash_hex(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// An empty result turns caching off: cache_entry_path passes it on, and reading and writing both
// return at once on an empty path.
std::string cache_dir() {
  std::string base = env("XDG_CACHE_HOME");
  if (base.empty()) {
    std::string home = env("HOME");
    if (home.empty()) return "";
    base = home + "/.cache";
  }
  return base + "/qbcobc";
}

}  // namespace

// Rewriting or replacing a file normally changes its size, modification time or inode, and so the
// key built from this.
std::string file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ino);
}

// Symbolic links are followed, so pointing a link at another compiler changes the key.
std::string compiler_key(const std::string& cobc) {
  std::string resolved = in_path(cobc);
  std::error_code ec;
  fs::path real = fs::canonical(resolved, ec);
  if (!ec) resolved = real.string();
  return "cobc " + cobc + "\nfile " + resolved + " " + file_identity(resolved) + "\n";
}

std::string cache_entry_path(const std::string& kind, const std::string& key) {
  const std::string dir = cache_dir();
  return dir.empty() ? "" : dir + "/" + kind + "-" + hash_hex(key) + ".txt";
}

// The key heads the file, so that two keys that hash alike never share one, then the
// text's length, so that a file cut short is not taken for a shorter text.
std::optional<std::string> read_cache_entry(const std::string& path, const std::string& key) {
  if (path.empty()) return std::nullopt;
  auto cached = read_whole_file(path);
  if (!cached || cached->compare(0, key.size(), key) != 0) return std::nullopt;
  size_t nl = cached->find('\n', key.size());
  if (nl == std::string::npos) return std::nullopt;
  std::string length = cached->substr(key.size(), nl - key.size());
  // For the text "abc" the length line says 3; a file cut after "ab" leaves 2 bytes, and the entry
  // counts as missing.
  if (length != std::to_string(cached->size() - nl - 1)) return std::nullopt;
  return cached->substr(nl + 1);
}

// Failures are silent, and the text goes to a temporary file named by process id, so processes
// writing the same entry do not mix their output.
void write_cache_entry(const std::string& path, const std::string& key, const std::string& text) {
  if (path.empty()) return;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string temp = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << key << text.size() << "\n" << text;
    // Closing flushes the buffer, so a full disk shows in the stream's state before the rename.
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return;
    }
  }
  // Both names are in one directory, so the rename replaces the entry in one step and readers see
  // the old file or the whole new one.
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
}

}  // namespace qb::qbcobc
