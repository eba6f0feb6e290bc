// Shared support for the configuration reader's tests (see config_support.h).
#include "config_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/services.h"

namespace qb::config::testing {
namespace fs = std::filesystem;

// Saves the current directory before leaving it, since TearDown must return there.
void ConfigTest::SetUp() {
  previous_dir_ = fs::current_path().string();
  std::string pattern = (fs::temp_directory_path() / "qb-config-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
  // finished name is taken over only after it succeeds.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  fs::current_path(dir_);
  unsetenv("QUILBRANE");
  // The built catalogue, unless the caller points elsewhere.
  setenv("NLSPATH", QB_TEST_NLSPATH, 0);
  // Both replacements capture this fixture, so they must not outlive it; TearDown puts the
  // original services back first.
  rt::ReplaceableServices& services = rt::services();
  services.display = [this](std::string_view line) { console.emplace_back(line); };
  services.process_id = [this] {
    ++process_id_queries;
    return process_id;
  };
}

void ConfigTest::TearDown() {
  rt::restore_services();
  unsetenv("QUILBRANE");
  // The test directory is left before it is removed. The error code overload keeps a failed
  // removal from throwing out of TearDown.
  fs::current_path(previous_dir_);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string ConfigTest::path(const std::string& name) const {
  fs::path p(name);
  return p.is_absolute() ? name : (fs::path(dir_) / p).string();
}

std::string ConfigTest::write_file(const std::string& name, std::string_view content) {
  std::string full = path(name);
  // Missing parent directories are created, so a name such as "a/b.ini" works in an empty test
  // directory.
  fs::create_directories(fs::path(full).parent_path());
  // Binary mode keeps line ends exactly as given. The stream closes when the function returns, so
  // the caller can read the complete file.
  std::ofstream out(full, std::ios::binary);
  out << content;
  return full;
}

bool ConfigTest::exists(const std::string& name) const { return fs::exists(path(name)); }

bool ConfigTest::is_directory(const std::string& name) const {
  return fs::is_directory(path(name));
}

std::string catalogue_text(uint16_t number) {
  char text[255];
  uint16_t length = 0;
  if (rt::nls_get_msg("qbrn", 1, number, text, sizeof text, &length) != rt::OK) return "MISSING";
  // The reported length is capped at the buffer's 255 bytes, so the string never takes in bytes
  // beyond it.
  return std::string(text, std::min<size_t>(length, sizeof text));
}

std::string padded_name(std::string_view text) {
  std::string name(text);
  // Resizing also cuts a longer text down to the field width.
  name.resize(CFG_NAME_WIDTH, ' ');
  return name;
}

::testing::AssertionResult records_equal(const ConfigRecord& expected, const ConfigRecord& actual) {
  struct Flag {
    const char* name;
    size_t offset;
  };
  static constexpr Flag flags[] = {
      {"CFG_DEBUG", CFG_DEBUG},
      {"CFG_LOG_FILE", CFG_LOG_FILE},
      {"CFG_ECHOLOG", CFG_ECHOLOG},
      {"CFG_ACCUMULATE", CFG_ACCUMULATE},
      {"CFG_DISABLED", CFG_DISABLED},
      {"CFG_TIMESTAMP", CFG_TIMESTAMP},
      {"CFG_COMMIT_TRACE", CFG_COMMIT_TRACE},
      {"TRACE_FILE_OPEN", TRACE_FILE_OPEN},
      {"CFG_STORED_PROCEDURE", CFG_STORED_PROCEDURE},
      {"CFG_INFO_LEVEL", CFG_INFO_LEVEL},
      {"RESULTS_FILE_OPEN", RESULTS_FILE_OPEN},
  };
  std::ostringstream differences;
  for (const Flag& flag : flags) {
    if (expected[flag.offset] != actual[flag.offset]) {
      // The flags are single bytes; converting to int prints 1 as a number instead of a control
      // character.
      differences << flag.name << ": expected " << int{expected[flag.offset]} << ", got "
                  << int{actual[flag.offset]} << "\n";
    }
  }
  // Drops the padding for display. For an all-blank field the search returns npos, and adding 1
  // wraps to 0, which gives an empty string.
  auto name = [](const ConfigRecord& r, Field f) {
    std::string text(load_text(r, f));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  for (auto [label, field] :
       {std::pair{"CFG_RESULT", CFG_RESULT}, {"CFG_LOG_NAME", CFG_LOG_NAME}}) {
    if (load_text(expected, field) != load_text(actual, field)) {
      differences << label << ": expected \"" << name(expected, field) << "\", got \""
                  << name(actual, field) << "\"\n";
    }
  }
  // Catches a difference in bytes that none of the listed fields covers, so equal fields alone do
  // not make two records equal.
  if (differences.str().empty() && expected != actual) differences << "bytes differ\n";
  if (differences.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences.str();
}

}  // namespace qb::config::testing
