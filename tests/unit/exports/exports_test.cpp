// The library exports the names of its export list and nothing else: no run-time service
// names that a host's own routines would be confused with, no internals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// The names between "global:" and "local:" of the version script.
std::set<std::string> allowed_names() {
  std::ifstream in(QB_EXPORT_MAP);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), "");
  std::set<std::string> names;
  size_t global = text.find("global:");
  size_t local = text.find("local:");
  if (global == std::string::npos || local == std::string::npos) return names;
  std::string list = text.substr(global + 7, local - global - 7);
  std::regex name(R"([A-Za-z_][A-Za-z0-9_]*)");
  for (std::sregex_iterator it(list.begin(), list.end(), name), end; it != end; ++it)
    names.insert(it->str());
  return names;
}

// The defined dynamic symbols of the built library.
std::set<std::string> exported_names() {
  std::set<std::string> names;
  std::string command = std::string(QB_NM) + " -D --defined-only '" + QB_LIBRARY + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    size_t last = text.find_last_not_of("\r\n ");
    size_t start = text.find_last_of(' ', last);
    if (last != std::string::npos) names.insert(text.substr(start + 1, last - start));
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return names;
}

TEST(Exports, OnlyTheNamesOfTheExportList) {
  std::set<std::string> allowed = allowed_names();
  ASSERT_FALSE(allowed.empty()) << "cannot read " << QB_EXPORT_MAP;
  std::set<std::string> exported = exported_names();
  ASSERT_FALSE(exported.empty()) << "nm found no symbols in " << QB_LIBRARY;
  for (const std::string& name : exported) {
    std::string plain = name.substr(0, name.find('@'));
    EXPECT_TRUE(allowed.count(plain) != 0) << "exported but not in the export list: " << name;
  }
}

TEST(Exports, NoRunTimeServiceNames) {
  for (const std::string& name : exported_names()) {
    EXPECT_NE(name.rfind("CBL_", 0), 0u) << name;
    EXPECT_EQ(name.find("EXTFH"), std::string::npos) << name;
    EXPECT_EQ(name.rfind("_ZN2qb", 0), std::string::npos) << name;  // no C++ internals
  }
}

// Every entry of the export list is really there: a name missing from the library would
// leave a COBOL CALL of it unresolved.
TEST(Exports, EveryNameOfTheExportListIsExported) {
  std::set<std::string> exported;
  for (const std::string& name : exported_names()) exported.insert(name.substr(0, name.find('@')));
  for (const std::string& name : allowed_names())
    EXPECT_TRUE(exported.count(name) != 0) << "in the export list but not exported: " << name;
}

// Every reference of the library resolves when it is loaded on its own.
TEST(Exports, LoadsWithAllSymbolsBound) {
  void* library = dlopen(QB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto end_run_unit = reinterpret_cast<int32_t (*)()>(dlsym(library, "qbrt_end_run_unit"));
  ASSERT_NE(end_run_unit, nullptr);
  EXPECT_EQ(end_run_unit(), 0);  // nothing installed: returns without effect
  EXPECT_EQ(dlsym(library, "CBL_OPEN_FILE"), nullptr);
  dlclose(library);
}

}  // namespace
