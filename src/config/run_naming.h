// Settling the results and log names: "<PID>" expansion, removal of a leading "./",
// run numbering of a results name with question marks, and creation of the directory a
// name points into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/bytes.h"

namespace qb::config {

inline constexpr size_t NAME_WIDTH = 265;
inline constexpr std::string_view PID_MARKER = "<PID>";
inline constexpr std::string_view DEFAULT_RESULTS_EXTENSION = "qbr";
inline constexpr uint16_t HIGHEST_RUN_NUMBER = 9999;

struct ExpandedValue {
  std::array<char, NAME_WIDTH> text;
  uint16_t length = 0;
  bool cut = false;  // the value, or its expansion, was longer than 265 characters
  std::string_view view() const { return {text.data(), length}; }
};

// EXPAND-PID: the value with every "<PID>" (found in any mix of case) replaced by the
// process identifier modulo 100000000 in decimal, without leading zeros. Other characters
// keep their case; the result is cut at 265 characters. The process identifier is asked
// for only when the value holds the marker.
ExpandedValue expand_pid(std::string_view value);

// Removes one leading "./" from a space-padded name field: shifts it left by two and pads
// two spaces at the end. Any other beginning is left alone.
void remove_leading_dot_slash(Bytes name_field);

// The directory, base name and extension of a name as the run-time's split reports them.
// Held across the operations of one call: a part that a later split reports as missing
// keeps its earlier content, and only the lengths are used afterwards.
class NameSplitter {
 public:
  NameSplitter();
  // Splits the 265-character name. A failed split leaves every length 0.
  void split(std::span<const char, NAME_WIDTH> name);
  // The directory part in double quotation marks, as much of it as fits in 265 columns;
  // two quotation marks when there is none.
  std::array<char, NAME_WIDTH> quoted_directory() const;
  // Creates the directory part with one call; the outcome is not examined.
  void create_directory() const;
  // Puts the default extension in when the name has none (or a blank one).
  void default_extension(std::string_view extension);
  // Joins directory, base name and extension into a 265-character name.
  std::array<char, NAME_WIDTH> join();

  uint16_t path_length() const;
  uint16_t base_length() const;
  uint16_t extension_length() const;

 private:
  std::array<uint8_t, 24> params_;
  std::array<char, NAME_WIDTH> path_;
  std::array<char, NAME_WIDTH> base_;
  std::array<char, NAME_WIDTH> extension_;
};

// CREATE-NAME-DIRECTORY: creates the directory that the name points into (one call for the
// whole directory part, its outcome ignored). The name itself is not changed.
void create_name_directory(NameSplitter& splitter, std::span<const char, NAME_WIDTH> name);

enum class NumberingOutcome {
  not_numbered,  // no question mark: the name is left exactly as it was
  numbered,      // the name holds the lowest run number whose file does not exist
  all_in_use,    // every number the run can show is taken: the name is left as it was
};

// NUMBER-RESULTS-NAME: creates the results directory; when the joined name (given the
// default extension "qbr" if it has none) contains question marks, replaces the last run of
// them by the lowest run number from 1 to 9999 whose file does not exist, written with
// leading zeros in as many digits as the run is wide.
NumberingOutcome number_results_name(NameSplitter& splitter, std::span<char, NAME_WIDTH> name);

}  // namespace qb::config
