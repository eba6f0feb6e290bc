// Shared support for the configuration reader's tests: a temporary working directory per
// test, console capture and a chosen process identifier through the run-time's replaceable
// table, catalogue texts, and a field-by-field comparison of configuration records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_record.h"

namespace qb::config::testing {

// Each test runs in a fresh temporary directory (the current directory while it runs), with
// the variable QUILBRANE unset, the console captured and the process identifier chosen.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file (relative to the test directory unless absolute); returns its absolute path.
  std::string write_file(const std::string& name, std::string_view content);
  std::string path(const std::string& name) const;
  bool exists(const std::string& name) const;
  bool is_directory(const std::string& name) const;

  std::vector<std::string> console;
  uint32_t process_id = 4242;
  int process_id_queries = 0;
  std::string dir_;

 private:
  std::string previous_dir_;
};

// The catalogue's text of message (set 1, number), or "MISSING" as the reader shows it when
// the catalogue has no such message.
std::string catalogue_text(uint16_t number);

// A 265-character name field holding text, space-padded.
std::string padded_name(std::string_view text);

// Compares two records field by field, naming each field that differs.
::testing::AssertionResult records_equal(const ConfigRecord& expected, const ConfigRecord& actual);

}  // namespace qb::config::testing
