// Program information on POSIX systems: module paths relative to the current directory,
// compared byte for byte.
#include <unistd.h>

#include <string>

#include "runtime/relative_path.h"

namespace qb::rt {
namespace {

std::string current_directory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

std::string relative_to_current_directory(const std::string& path) {
  std::string cwd = current_directory();
  if (!cwd.empty() && cwd != "/" && path.size() > cwd.size() + 1 &&
      path.compare(0, cwd.size(), cwd) == 0 && path[cwd.size()] == '/') {
    return path.substr(cwd.size() + 1);
  }
  return {};
}

}  // namespace qb::rt
