// The module table on Windows. The module that holds an address is the system's own answer
// (GetModuleHandleExW with the from-address flag), its file the loader's full path
// (GetModuleFileNameW), which stays right after a change of directory. A module is still
// loaded while the loader knows its path (GetModuleHandleW). Base names are compared
// without regard to ASCII case, as Windows compares file names.
#include <windows.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/bytes.h"
#include "runtime/module_table.h"
#include "runtime/services.h"
#include "runtime/win_text.h"

namespace qb::rt {
namespace {

constexpr size_t MODULE_AREA_SIZE = 16;  // 2-byte big-endian identifier, then zeros

struct Module {
  std::string path;
  uint32_t handle;
  bool cancelled;
};

struct Modules {
  std::vector<Module> list;
  std::unordered_map<std::string, size_t> by_path;
  std::unordered_map<std::string, std::vector<size_t>> by_base_name;
};

Modules& modules() {
  static auto* table = new Modules;
  return *table;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string base_name_of(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot != 0) file = file.substr(0, dot);
  return lower_ascii(std::string(file));
}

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

std::string path_of(const void* address) {
  HMODULE module = nullptr;
  if (address == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                static_cast<LPCWSTR>(address), &module))
    module = nullptr;  // the main executable
  return to_bytes(module_file(module));
}

bool still_loaded(const std::string& path) {
  // The loader adds ".dll" to a name without extension unless it ends in a dot.
  std::string name = path;
  size_t slash = name.find_last_of("/\\");
  if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += '.';
  return GetModuleHandleW(to_wide(name).c_str()) != nullptr;
}

Module& record(const std::string& path) {
  Modules& table = modules();
  auto found = table.by_path.find(path);
  if (found != table.by_path.end()) return table.list[found->second];
  uint32_t handle = 0;
  void* area = nullptr;
  if (alloc_mem(&area, MODULE_AREA_SIZE, 0) == OK) {
    store_be16(Bytes(static_cast<uint8_t*>(area), MODULE_AREA_SIZE), 0,
               static_cast<uint16_t>(table.list.size() + 1));
    handle = address32(area);
  }
  size_t index = table.list.size();
  table.list.push_back(Module{path, handle, false});
  table.by_path.emplace(path, index);
  table.by_base_name[base_name_of(path)].push_back(index);
  return table.list.back();
}

const std::vector<size_t>* modules_named(std::string_view base_name) {
  Modules& table = modules();
  auto found = table.by_base_name.find(lower_ascii(std::string(base_name)));
  return found == table.by_base_name.end() ? nullptr : &found->second;
}

}  // namespace

ModuleInfo module_for_address(const void* address) {
  Module& module = record(path_of(address));
  module.cancelled = false;
  return ModuleInfo{module.path, module.handle, module.cancelled};
}

uint32_t find_loaded_module(std::string_view base_name, bool* cancelled) {
  const std::vector<size_t>* named = modules_named(base_name);
  if (named == nullptr) return 0;
  for (size_t index : *named) {
    const Module& module = modules().list[index];
    if (still_loaded(module.path)) {
      if (cancelled != nullptr) *cancelled = module.cancelled;
      return module.handle;
    }
  }
  return 0;
}

void name_calling_module_also(std::string_view base_name) {
  Module& module = record(path_of(current_caller_address()));
  Modules& table = modules();
  size_t index = table.by_path.at(module.path);
  std::vector<size_t>& named = table.by_base_name[lower_ascii(std::string(base_name))];
  if (std::find(named.begin(), named.end(), index) == named.end()) named.push_back(index);
}

std::vector<uint32_t> mark_module_cancelled(std::string_view base_name) {
  std::vector<uint32_t> handles;
  const std::vector<size_t>* named = modules_named(base_name);
  if (named == nullptr) return handles;
  for (size_t index : *named) {
    Module& module = modules().list[index];
    module.cancelled = true;
    if (module.handle != 0) handles.push_back(module.handle);
  }
  return handles;
}

}  // namespace qb::rt
