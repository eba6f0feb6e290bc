// Program information on Windows: module paths relative to the current directory, which has
// a drive letter or UNC prefix and is compared without regard to case.
#include <windows.h>

#include <string>

#include "runtime/platform.h"
#include "runtime/relative_path.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

std::string current_directory() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring buffer(length, L'\0');
  length = GetCurrentDirectoryW(length, buffer.data());
  buffer.resize(length);
  std::string directory = to_bytes(buffer);
  // A drive's root keeps its separator ("C:\\"); other directories have none at the end.
  while (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
  return directory;
}

}  // namespace

std::string relative_to_current_directory(const std::string& path) {
  std::string cwd = current_directory();
  size_t cwd_length = cwd.size() - (!cwd.empty() && is_path_separator(cwd.back()) ? 1 : 0);
  if (cwd_length != 0 && path.size() > cwd_length + 1 &&
      CompareStringOrdinal(to_wide(path.substr(0, cwd_length)).c_str(), -1,
                           to_wide(cwd.substr(0, cwd_length)).c_str(), -1, TRUE) == CSTR_EQUAL &&
      is_path_separator(path[cwd_length])) {
    return path.substr(cwd_length + 1);
  }
  return {};
}

}  // namespace qb::rt
