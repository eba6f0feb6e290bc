// The module table: modules numbered in the order first seen, each with a handle area
// that holds its identifier, found again by path and by base name. The platform's loader
// says which module holds an address and whether it is still loaded (module_paths.h).
#include "runtime/module_table.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/bytes.h"
#include "runtime/module_paths.h"
#include "runtime/platform.h"
#include "runtime/services.h"

namespace qb::rt {
namespace {

constexpr size_t MODULE_AREA_SIZE = 16;  // 2-byte big-endian identifier, then zeros

struct Module {
  std::string path;
  uint32_t handle;
  bool cancelled;
};

// Modules in the order first seen, with indexes by path and by base name.
struct Modules {
  std::vector<Module> list;
  std::unordered_map<std::string, size_t> by_path;
  std::unordered_map<std::string, std::vector<size_t>> by_base_name;
};

Modules& modules() {
  static auto* table = new Modules;
  return *table;
}

// A base name as the index holds it: where the system compares file names without regard
// to case, in ASCII lower case.
std::string name_key(std::string_view name) {
  std::string key(name);
  if constexpr (FILE_NAMES_IGNORE_CASE) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

std::string base_name_of(std::string_view path) {
  size_t start = path.size();
  while (start > 0 && !is_path_separator(path[start - 1])) --start;
  std::string_view file = path.substr(start);
  size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot != 0) file = file.substr(0, dot);
  return name_key(file);
}

// The index of the module of this path, recorded now when it is new.
size_t record(const std::string& path) {
  Modules& table = modules();
  auto found = table.by_path.find(path);
  if (found != table.by_path.end()) return found->second;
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
  return index;
}

const std::vector<size_t>* modules_named(std::string_view base_name) {
  Modules& table = modules();
  auto found = table.by_base_name.find(name_key(base_name));
  return found == table.by_base_name.end() ? nullptr : &found->second;
}

}  // namespace

ModuleInfo module_for_address(const void* address) {
  Module& module = modules().list[record(module_path_of(address))];
  module.cancelled = false;
  return ModuleInfo{module.path, module.handle, module.cancelled};
}

uint32_t find_loaded_module(std::string_view base_name, bool* cancelled) {
  const std::vector<size_t>* named = modules_named(base_name);
  if (named == nullptr) return 0;
  for (size_t index : *named) {
    const Module& module = modules().list[index];
    if (module_still_loaded(module.path)) {
      if (cancelled != nullptr) *cancelled = module.cancelled;
      return module.handle;
    }
  }
  return 0;
}

void name_calling_module_also(std::string_view base_name) {
  size_t index = record(module_path_of(current_caller_address()));
  std::vector<size_t>& named = modules().by_base_name[name_key(base_name)];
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
