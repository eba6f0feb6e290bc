// Modules on Windows, for the module table. The module that holds an address is the
// system's own answer (GetModuleHandleExW with the from-address flag), its file the loader's
// full path (GetModuleFileNameW), which stays right after a change of directory. A module is
// still loaded while the loader knows its path (GetModuleHandleW).
#include <windows.h>

#include <string>

#include "runtime/module_paths.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

std::wstring module_file(HMODULE module) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace

std::string module_path_of(const void* address) {
  HMODULE module = nullptr;
  if (address == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                static_cast<LPCWSTR>(address), &module))
    module = nullptr;  // the main executable
  return to_bytes(module_file(module));
}

bool module_still_loaded(const std::string& path) {
  // The loader adds ".dll" to a name without extension unless it ends in a dot.
  std::string name = path;
  size_t slash = name.find_last_of("/\\");
  if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += '.';
  return GetModuleHandleW(to_wide(name).c_str()) != nullptr;
}

}  // namespace qb::rt
