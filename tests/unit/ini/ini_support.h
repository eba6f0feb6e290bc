// Test support for the ini reader: the 27-byte request encoded field by field, a call of
// qzini by name through the run-time, and a fixture with a temporary directory of its own
// and short-hands for the common calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qb::ini::test {

// The request record, decoded. encode() lays it out as QZINI expects: native byte order.
struct IniRequest {
  uint16_t request_length = 27;
  uint16_t function = 0;
  uint32_t handle = 0;
  uint32_t list_pointer = 0;
  uint32_t list_count = 0;
  uint16_t tag_length = 0;
  uint16_t key_length = 0;
  uint16_t text_length = 0;
  uint16_t status = 0xFFFF;  // QZINI always sets it
  uint8_t file_number = 0;
  uint8_t search_order = 0;
  uint8_t case_option = 0;

  std::vector<uint8_t> encode() const;
  static IniRequest decode(const uint8_t* bytes);
};

// Calls qzini by name with the request and the three areas (any may be null).
IniRequest call_qzini(const IniRequest& in, char* tag, char* item, char* value,
                      int32_t* return_code = nullptr);

// File names, each blank-padded to width, one after the other.
std::string name_list(const std::vector<std::string>& names, size_t width = 265);

struct LineResult {
  uint16_t status;
  std::string text;
  uint8_t file_number;
};

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file in the temporary directory and returns its path.
  std::string write_file(const std::string& name, const std::string& content);
  std::string read_file(const std::string& path) const;

  // Opens the files (function 1 or 2); returns the status and keeps the handle.
  uint16_t open(const std::vector<std::string>& paths, uint16_t function = 1);
  uint16_t close();
  // Function 10 (or 11 with first == false) with a receiving area of size characters.
  LineResult line(const std::string& tag, bool first, uint16_t size = 1024);
  // Function 10, then 11 while the status is 0: the texts with their file numbers.
  std::vector<std::pair<std::string, int>> all_lines(const std::string& tag);
  // Function 20.
  LineResult value(const std::string& tag, const std::string& key, uint16_t size = 1024);
  // Function 30, then 31 while the status is 0.
  std::vector<std::string> section_names(uint16_t size = 256);

  IniRequest base() const;  // a request for the open context with the test's options

  std::filesystem::path dir_;
  std::string saved_home_;
  bool had_home_ = false;
  uint32_t handle_ = 0;
  uint8_t search_order_ = 0;
  uint8_t case_option_ = 0;
};

}  // namespace qb::ini::test
