// The folder a set of paths all lie in, by whole path components, built path by path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qb::qbr::report {

// Narrows *common to the folder it shares with path's folder; the first path (while
// *common is empty) gives its own folder.
inline void narrow_common_folder(std::optional<std::filesystem::path>* common,
                                 const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!*common) {
    *common = folder;
    return;
  }
  std::filesystem::path shared;
  for (auto a = (*common)->begin(), b = folder.begin();
       a != (*common)->end() && b != folder.end() && *a == *b; ++a, ++b) {
    shared /= *a;
  }
  *common = shared;
}

}  // namespace qb::qbr::report
