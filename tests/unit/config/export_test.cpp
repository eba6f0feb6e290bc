// The exported entry GNTCFG of the built shared library: loaded with dlopen and called as a
// host would, it reads a real ini file through the library's own ini reader, which the
// library defines by name when it is loaded. Console lines are taken from standard output.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "runtime/services.h"

namespace qb::config {
namespace {
namespace fs = std::filesystem;

using EntryFunction = int32_t (*)(uint8_t*);

class ExportedEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_dir_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "qb-config-export-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    library_ = dlopen(QB_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    entry_ = reinterpret_cast<EntryFunction>(dlsym(library_, "GNTCFG"));
    ASSERT_NE(entry_, nullptr) << "GNTCFG is not exported";
  }
  void TearDown() override {
    unsetenv("QUILBRANE");
    fs::current_path(previous_dir_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    // The library is linked to stay loaded; the handle is only given back.
    if (library_ != nullptr) dlclose(library_);
  }

  // Calls GNTCFG on the record and returns what it wrote to standard output, line by line.
  std::vector<std::string> call(ConfigRecord& record) {
    std::fflush(stdout);
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    int saved = dup(STDOUT_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[1]);
    entry_(record.data());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) output.append(chunk, n);
    close(pipe_ends[0]);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string write_ini(const std::string& content) {
    std::string path = (dir_ / "quilbrane.ini").string();
    std::ofstream(path) << content;
    return path;
  }

  fs::path dir_;

 private:
  fs::path previous_dir_;
  void* library_ = nullptr;
  EntryFunction entry_ = nullptr;
};

std::string text(const ConfigRecord& record, Field field) {
  std::string value(load_text(record, field));
  return value.erase(value.find_last_not_of(' ') + 1);
}

TEST_F(ExportedEntry, ReadsTheSectionThroughTheLibrarysIniReader) {
  std::string ini = write_ini("[QUILBRANE]\nDEBUG ON\nRESULT ./run-<PID>-??\nLOGNAME logs/x.log\n");
  setenv("QUILBRANE", ini.c_str(), 1);
  ConfigRecord record = initial_config_record();

  std::vector<std::string> console = call(record);

  EXPECT_TRUE(console.empty());
  EXPECT_EQ(record[CFG_DEBUG], 1);
  EXPECT_EQ(record[CFG_ACCUMULATE], 0);
  EXPECT_EQ(record[CFG_LOG_FILE], 1);
  EXPECT_EQ(record[CFG_DISABLED], 0);
  EXPECT_EQ(text(record, CFG_RESULT), "run-" + std::to_string(getpid() % 100000000) + "-01.qbr");
  EXPECT_EQ(text(record, CFG_LOG_NAME), "logs/x.log");
  EXPECT_TRUE(fs::is_directory(dir_ / "logs"));
}

TEST_F(ExportedEntry, MissingIniFileIsReportedOnStandardOutput) {
  std::string missing = (dir_ / "absent.ini").string();
  setenv("QUILBRANE", missing.c_str(), 1);
  ConfigRecord record = initial_config_record();

  std::vector<std::string> console = call(record);

  ConfigRecord expected = initial_config_record();
  expected[CFG_DISABLED] = 1;
  EXPECT_EQ(record, expected);
  // The library finds the catalogue beside itself; this program reads the same file.
  setenv("NLSPATH", QB_CATALOG_PATTERN, 1);
  auto message = [](uint16_t number) {
    char buffer[255];
    uint16_t length = 0;
    EXPECT_EQ(rt::nls_get_msg("qbrn", 1, number, buffer, sizeof buffer, &length), rt::OK);
    return std::string(buffer, length);
  };
  auto shown = [](std::string line) { return line.erase(line.find_last_not_of(' ') + 1); };
  EXPECT_EQ(console, (std::vector<std::string>{shown(message(18)),
                                               shown(message(52) + "\"" + missing + "\"")}));
}

}  // namespace
}  // namespace qb::config
